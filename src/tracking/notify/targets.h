// The notification targets of 通知.txt: UTF-8 (a BOM allowed), one target a
// line, "#" starts a comment line, blank lines skipped:
//   dingtalk <robot URL with access_token> [secret]
//   wecom    <robot URL with key>
//   feishu   <robot URL> [secret]
//   webhook  <URL>
//   email    <smtp:// or smtps:// URL, user:password@ if needed> <from> <to>[,<to>…]
// Words are separated by spaces or tabs. Secrets, passwords and robot tokens
// never appear in a message or a display text.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

namespace qinghe::notify {

enum class TargetKind { DingTalk, WeCom, Feishu, Webhook, Email };

struct NotifyTarget {
    TargetKind kind = TargetKind::Webhook;
    std::string url;              // UTF-8, as written (credentials included)
    std::string secret;           // the robot's signing secret; empty: unsigned
    std::string from;             // email: the sender address
    std::vector<std::string> to;  // email: the recipients
    Text display;  // "钉钉机器人 oapi.dingtalk.com", "邮件 smtp.example.com → a@b.c"
    int line = 0;  // the line of 通知.txt, from 1
};

struct TargetsFile {
    std::vector<NotifyTarget> targets;
    // One per bad line, in code page 936: "通知.txt 第 3 行：…"; the good lines
    // still give their targets.
    std::vector<Text> errors;
};

TargetsFile ParseTargets(const Bytes& fileBytes);

// Reads and parses the file; a missing file gives no targets and no error, an
// unreadable one an error.
TargetsFile LoadTargets(const Text& path);

// The host of a URL ("oapi.dingtalk.com"), without credentials or port.
std::string TargetHost(const std::string& url);

}  // namespace qinghe::notify
