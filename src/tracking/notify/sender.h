// Sending a digest to the targets of 通知.txt, synchronously over libcurl: a
// POST of JSON to a robot or webhook, an SMTP delivery for a mail (STARTTLS when
// the server offers it on smtp://, TLS from the start on smtps://). A target
// that fails is tried twice more after a pause; the result then says why in
// Chinese, without any secret. No shared state: each call may run on its own
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "text/text.h"
#include "tracking/notify/digest.h"
#include "tracking/notify/robots.h"
#include "tracking/notify/targets.h"

namespace qinghe::notify {

struct SendOptions {
    // Milliseconds since 1970 UTC, for signatures and the mail's date; empty:
    // the system clock.
    std::function<std::int64_t()> nowMs;
    // Waits before try number `attempt` (2 or 3); empty: sleeps retryWait.
    std::function<void(int attempt)> pause;
    std::chrono::milliseconds retryWait{5000};
    std::chrono::seconds timeout{20};  // per try, connection included
    int retries = 2;
};

struct SendResult {
    bool ok = false;
    int attempts = 0;
    Text target;  // the target's display text
    // Code page 936: "已发送到 钉钉机器人 oapi.dingtalk.com", or
    // "发送到 钉钉机器人 oapi.dingtalk.com 失败（试了 3 次）：HTTP 503".
    Text message;
};

SendResult Send(const NotifyTarget& target, const DigestMessage& message,
                const SendOptions& options);
// One message to each target, in order; a failing target does not stop the rest.
std::vector<SendResult> SendAll(const std::vector<NotifyTarget>& targets,
                                const DigestMessage& message, const SendOptions& options);

// The message of a digest: subject, text, markdown and JSON; no attachment.
DigestMessage MakeDigestMessage(const Digest& digest);

}  // namespace qinghe::notify
