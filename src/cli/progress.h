// The progress of a check on a terminal: the site, the keyword being queried out
// of how many, and an estimate of the time left, redrawn on one line.
#pragma once

#include <chrono>
#include <cstdio>

#include "text/text.h"

namespace qinghe {

class CheckProgress {
public:
    // enabled: err is a terminal; otherwise nothing is ever written.
    CheckProgress(std::FILE* err, bool enabled);

    // requestsPerKeyword: the pages one keyword costs at the least (range / 100
    // for each kind of ranks), for the estimate before the first keyword is done.
    void SiteStarted(const Text& site, int keywords, int requestsPerKeyword);
    void KeywordDone();
    // Clears the line, so that other output starts on a clean line; Show draws
    // it again.
    void Hide();
    void Show();

private:
    std::FILE* m_err;
    bool m_enabled;
    Text m_site;
    int m_keywords = 0;
    int m_done = 0;
    int m_requestsPerKeyword = 1;
    std::chrono::steady_clock::time_point m_start;
};

// "1小时05分", "3分20秒", "45秒" (code page 936).
Text DurationText(long long seconds);

}  // namespace qinghe
