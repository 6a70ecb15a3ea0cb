#include "cli/progress.h"

#include <ctime>
#include <string>

#include "cli/output.h"
#include "text/charset.h"
#include "tracking/rank_runner.h"

namespace qinghe {

CheckProgress::CheckProgress(std::FILE* err, bool enabled) : m_err(err), m_enabled(enabled) {}

void CheckProgress::SiteStarted(const Text& site) {
    m_site = site;
    m_progress = JobProgress{};
}

void CheckProgress::Update(const JobProgress& progress) {
    m_progress = progress;
    Show();
}

void CheckProgress::Hide() {
    if (!m_enabled || !m_shown)
        return;
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
    m_shown = false;
}

void CheckProgress::Show() {
    if (!m_enabled || m_progress.total == 0 || m_progress.done >= m_progress.total)
        return;
    const Text line = JoinText(m_site, "  ", ProgressText(m_progress, std::time(nullptr)));
    std::fputs(("\r\033[K" + Utf8Of(line)).c_str(), m_err);
    std::fflush(m_err);
    m_shown = true;
}

}  // namespace qinghe
