// After a run, one message with its digest to each target of 通知.txt. A
// target that fails is tried again twice (the sender's rule), then the failure
// is said; it never touches the run's results or the exit status. The window
// sends on a thread of its own, the command line waits for the sending.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "text/text.h"
#include "tracking/notify/digest.h"
#include "tracking/notify/robots.h"
#include "tracking/notify/sender.h"

namespace qinghe {

struct NotifyOutcome {
    int sent = 0;
    std::vector<Text> messages;  // the file's bad lines, then one line per failed target
};

// Sends the message to every target of the file (code page 936 path); a
// missing file sends nothing and says nothing.
NotifyOutcome SendNotifications(const Text& targetsFile, const notify::DigestMessage& message,
                                const notify::SendOptions& options = {});

// The same on a thread of its own; done runs on the thread of the caller's
// event loop (the object's thread) once every target has been tried.
void SendNotificationsInBackground(const Text& targetsFile, notify::DigestMessage message,
                                   std::function<void(NotifyOutcome outcome)> done);

}  // namespace qinghe
