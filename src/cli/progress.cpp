#include "cli/progress.h"

#include <string>

#include "cli/output.h"
#include "text/charset.h"

namespace qinghe {
namespace {

// A request with its pause after it (0.5 to 2 seconds) takes about this long.
constexpr double kSecondsPerRequest = 1.75;

Text TwoDigits(long long value) {
    return JoinText(value < 10 ? Text("0") : Text(), NumberToText(static_cast<int>(value)));
}

}  // namespace

Text DurationText(long long seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 3600)
        return JoinText(NumberToText(static_cast<int>(seconds / 3600)), Gbk(u8"小时"),
                        TwoDigits(seconds % 3600 / 60), Gbk(u8"分"));
    if (seconds >= 60)
        return JoinText(NumberToText(static_cast<int>(seconds / 60)), Gbk(u8"分"),
                        TwoDigits(seconds % 60), Gbk(u8"秒"));
    return JoinText(NumberToText(static_cast<int>(seconds)), Gbk(u8"秒"));
}

CheckProgress::CheckProgress(std::FILE* err, bool enabled) : m_err(err), m_enabled(enabled) {}

void CheckProgress::SiteStarted(const Text& site, int keywords, int requestsPerKeyword) {
    m_site = site;
    m_keywords = keywords;
    m_done = 0;
    m_requestsPerKeyword = requestsPerKeyword;
    m_start = std::chrono::steady_clock::now();
    Show();
}

void CheckProgress::KeywordDone() {
    ++m_done;
    Show();
}

void CheckProgress::Hide() {
    if (!m_enabled)
        return;
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
}

void CheckProgress::Show() {
    if (!m_enabled || m_keywords == 0 || m_done >= m_keywords)
        return;
    const int left = m_keywords - m_done;
    double secondsLeft = left * m_requestsPerKeyword * kSecondsPerRequest;
    if (m_done > 0) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        secondsLeft = elapsed / m_done * left;
    }
    const Text line = JoinText(m_site, Gbk(u8"  关键词 "), NumberToText(m_done + 1), " / ",
                               NumberToText(m_keywords), Gbk(u8"  预计还需 "),
                               DurationText(static_cast<long long>(secondsLeft + 0.5)));
    std::fputs(("\r\033[K" + Utf8Of(line)).c_str(), m_err);
    std::fflush(m_err);
}

}  // namespace qinghe
