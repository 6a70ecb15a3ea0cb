// Kept apart from the job so that a program giving the job a transport of its
// own does not link the HTTP client.
#include "query/rank_job.h"

namespace qinghe {

std::uint64_t HttpTransport::Start(HttpRequest request, Done done) {
    return m_client.Start(std::move(request), std::move(done));
}

void HttpTransport::Cancel(std::uint64_t id) {
    m_client.Cancel(id);
}

}  // namespace qinghe
