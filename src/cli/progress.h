// The progress of a check on a terminal: the site, the results settled out of
// how many, the routes working, resting and set aside, and the time left,
// redrawn on one line.
#pragma once

#include <cstdio>

#include "query/rank_job.h"
#include "text/text.h"

namespace qinghe {

class CheckProgress {
public:
    // enabled: err is a terminal; otherwise nothing is ever written.
    CheckProgress(std::FILE* err, bool enabled);

    void SiteStarted(const Text& site);
    void Update(const JobProgress& progress);
    // Clears the line, so that other output starts on a clean line; Show draws
    // it again.
    void Hide();
    void Show();

private:
    std::FILE* m_err;
    bool m_enabled;
    Text m_site;
    JobProgress m_progress;
    bool m_shown = false;
};

}  // namespace qinghe
