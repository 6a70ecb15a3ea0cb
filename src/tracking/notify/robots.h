// What goes over the wire to each kind of target: the robots' JSON bodies and
// signatures, the webhook's body, the mail message; and whether a robot's answer
// means it took the message. Pure functions: the timestamp is given, never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"
#include "tracking/notify/targets.h"

namespace qinghe::notify {

struct Attachment {
    std::string fileName;  // UTF-8, "排名报告.pdf"
    std::string contentType = "application/pdf";
    std::string bytes;
};

// One message in every form the targets take.
struct DigestMessage {
    Text subject;                          // code page 936: the mail's subject, the robots' title
    Text text;                             // code page 936: the plain text (DigestText)
    std::string markdown;                  // UTF-8 (DigestMarkdown)
    std::string json;                      // UTF-8 (DigestJson), the webhook's body
    std::optional<Attachment> attachment;  // mailed; robots get the text only
};

// A POST of JSON.
struct RobotRequest {
    std::string url;
    std::string body;
};

// Base64 of HMAC-SHA256(key, message).
std::string HmacSha256Base64(const std::string& key, const std::string& message);
// Percent-encoding of everything but A-Z a-z 0-9 - _ . ~
std::string UrlEncode(const std::string& s);

// DingTalk: Base64(HMAC-SHA256 keyed with the secret over timestamp + "\n" + secret),
// timestamp in milliseconds; not yet URL-encoded.
std::string DingTalkSign(const std::string& secret, std::int64_t timestampMs);
// Feishu: Base64(HMAC-SHA256 keyed with timestamp + "\n" + secret over nothing),
// timestamp in seconds.
std::string FeishuSign(const std::string& secret, std::int64_t timestampSeconds);

// The request for a robot or webhook target; nowMs is the clock's reading in
// milliseconds since 1970 UTC (DingTalk signs with it, Feishu with its seconds).
//   DingTalk {"msgtype":"markdown","markdown":{"title":…,"text":…}}, with a secret
//            the URL gets "&timestamp=…&sign=…"
//   WeCom    {"msgtype":"markdown","markdown":{"content":…}}
//   Feishu   {"msg_type":"post","content":{"post":{"zh_cn":{"title":…,"content":[[…]]}}}}
//            with a secret led by "timestamp" (seconds, a string) and "sign"
//   webhook  the digest's JSON as it is
RobotRequest BuildRobotRequest(const NotifyTarget& target, const DigestMessage& message,
                               std::int64_t nowMs);

// Why the robot did not take the message, from its answer's body (code page 936,
// errcode or code and the platform's words), or nothing when it did: DingTalk and
// WeCom answer {"errcode":0,…}, Feishu {"code":0,…}. A webhook's body is not read.
std::optional<Text> RobotReplyError(TargetKind kind, const std::string& body);

// The whole mail message (headers and body, CRLF line ends): From, To, the
// subject in RFC 2047 base64, Date from nowMs, MIME-Version, a UTF-8 text section
// in base64, and the attachment in base64 when there is one. boundary separates
// the sections (given, so a message can be compared whole).
std::string BuildMailMessage(const NotifyTarget& target, const DigestMessage& message,
                             std::int64_t nowMs, const std::string& boundary);

}  // namespace qinghe::notify
