// The digest of a run, made from its model and the history recorder's
// comparisons once the run has ended, for the status pane, the command line's
// output and the notifications.
#pragma once

#include <functional>
#include <optional>

#include "tracking/history_recorder.h"
#include "tracking/notify/digest.h"
#include "tracking/run_listener.h"

namespace qinghe {

// One digest row per keyword and engine of the run: the current result next
// to the previous settled verdict the recorder compared it with.
notify::DigestInput DigestInputOf(const RunModel& run, const HistoryRecorder& recorder);

class DigestListener : public RunListener {
public:
    explicit DigestListener(const HistoryRecorder& recorder) : m_recorder(recorder) {}
    void RunEnded(const RunModel& run, JobEnd end, bool blocked) override;

    // The digest of the last run that ended; none before.
    const std::optional<notify::Digest>& Last() const { return m_last; }
    // Told of each digest as it is made.
    std::function<void(const notify::Digest& digest)> onDigest;

private:
    const HistoryRecorder& m_recorder;
    std::optional<notify::Digest> m_last;
};

}  // namespace qinghe
