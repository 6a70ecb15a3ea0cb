#include "store/site_store.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "text/charset.h"
#include "text/files.h"

namespace qinghe {

const Text kSiteDirectoryName = Gbk(u8"排名网站");
const Text kKeywordSeparator = "##";

namespace {

constexpr EditBox kAddressBox = EditBox::编辑框_网站地址;
constexpr EditBox kKeywordBox = EditBox::编辑框_关键词;
constexpr ComboBox kSiteList = ComboBox::组合框_网站列表;

const Text kSiteFileSuffix = ".txt";

const Text kMsgEnterAddress = Gbk(u8"请输入网站地址！");
const Text kMsgSiteExists = Gbk(u8"网站地址已经存在！");
const Text kMsgAddressNotStorable = Gbk(u8"网站地址含有不能用作文件名的字符！");
const Text kMsgSiteAdded = Gbk(u8"添加网站成功！");
const Text kMsgSiteAddFailed = Gbk(u8"添加网站失败！");
const Text kAskDeleteSite = Gbk(u8"是否要删除网站");
const Text kAskDeleteSiteCaption = Gbk(u8"删除网站确认");
const Text kMsgSiteDeleted = Gbk(u8"删除网站成功！");
const Text kMsgSiteDeleteFailed = Gbk(u8"删除网站失败！");
const Text kMsgKeywordExists = Gbk(u8"关键词已经存在！");
const Text kMsgEnterKeyword = Gbk(u8"请填写关键字！");
const Text kMsgChooseSiteToQuery = Gbk(u8"请选择要查询的网站！");
const Text kMsgKeywordAdded = Gbk(u8"添加关键词成功！");
const Text kMsgKeywordAddFailed = Gbk(u8"添加关键词失败！");
// The site file is there but could not be read: the list shows no keyword,
// and nothing writes the file until it can be read again.
const Text kMsgSiteFileUnreadable = Gbk(u8"无法读取该网站的关键词文件，列表暂不显示关键词；文件保持原样");
const Text kMsgKeywordNotWhole = Gbk(u8"关键词含有无法保存的字符！");
const Text kMsgAddressNotWhole = Gbk(u8"网站地址含有无法保存的字符！");
const Text kMsgChooseTargetSite = Gbk(u8"请选择目标网站！");
const Text kMsgChooseKeywordToDelete = Gbk(u8"请选择要删除的关键词！");
const Text kMsgKeywordDeleted = Gbk(u8"删除关键词成功！");
const Text kMsgKeywordDeleteFailed = Gbk(u8"删除关键词失败！");

// A listed file name without its final ".txt": a.txt.txt is the site a.txt.
Text AddressOfFileName(const Text& fileName) {
    const int suffix = TextLength(kSiteFileSuffix);
    return TextLeft(fileName, TextLength(fileName) - suffix);
}

// Steps one character of a code-page-936 byte string: two bytes for a lead byte
// (0x80 or more), one otherwise.
std::size_t CharLength(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
}

// Whether the text holds a path separator of this platform, stepping two-byte
// characters whole.
bool HoldsPathSeparator(const Text& text) {
    const std::string_view s = text.view();
    const std::string_view separator = kPathSeparator.view();
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (s[i] == '/' || s.substr(i, separator.size()) == separator)
            return true;
    }
    return false;
}

}  // namespace

bool IsStorableAddress(const Text& address) {
    static constexpr std::string_view kForbidden = "\\:*?\"<>|";
    const std::string_view s = address.view();
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x20 || kForbidden.find(s[i]) != std::string_view::npos)
            return false;
        // A lead byte with nothing after it is no character at all.
        if (byte >= 0x80 && i + 1 == s.size())
            return false;
    }
    return true;
}

Bytes RemoveKeywordEntries(const Bytes& content, const Text& keyword, int& removed) {
    removed = 0;
    const std::string_view all = content.view();
    // The text of a site file ends at its first zero byte; the rest is kept as is.
    const std::string_view text = all.substr(0, all.find('\0'));
    const std::string_view separator = kKeywordSeparator.view();
    const std::string_view wanted = keyword.view();

    Bytes result;
    std::vector<std::uint8_t>& out = result.vec();
    out.reserve(all.size());
    const auto keep = [&out](std::string_view piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    };

    // The same cut as SplitText: a separator counts only where a character starts.
    std::size_t entryStart = 0;
    std::size_t i = 0;
    while (text.size() - i >= separator.size()) {
        if (text.substr(i, separator.size()) == separator) {
            const std::string_view entry = text.substr(entryStart, i - entryStart);
            if (entry == wanted) {
                ++removed;
            } else {
                keep(text.substr(entryStart, i + separator.size() - entryStart));
            }
            i += separator.size();
            entryStart = i;
        } else {
            i += CharLength(text, i);
        }
    }
    keep(all.substr(entryStart));
    return result;
}

SiteStore::SiteStore(Form& form, TextArray& keywords, Text siteDirectory)
    : m_form(form), m_keywords(keywords), m_siteDirectory(std::move(siteDirectory)) {}

Text SiteStore::SiteFileName(const Text& address) const {
    return JoinText(m_siteDirectory, kPathSeparator, address, kSiteFileSuffix);
}

Text SiteStore::CurrentSiteFile() {
    const Text site = m_form.ReadComboText(kSiteList);
    return HoldsPathSeparator(site) ? Text() : SiteFileName(site);
}

bool SiteStore::SiteFileListed(const Text& fileName) const {
    FileSearch search;
    const bool listed = !FindFileName(search, fileName).empty();
    EndFileSearch(search);
    return listed;
}

void SiteStore::RefreshSiteList() {
    m_form.ClearCombo(kSiteList);
    FileSearch search;
    // WriteWholeFile's temporaries never end in ".txt", so they are never listed.
    for (Text name = FindFileName(search, SiteFileName("*")); !name.empty();
         name = FindFileName(search, Text())) {
        m_form.AppendComboEntry(kSiteList, AddressOfFileName(name));
    }
    EndFileSearch(search);
}

void SiteStore::AddSite() {
    // Checked before the box is cleaned: writing the cleaned text back would put
    // the "?" into the box for good.
    if (!m_form.EditTextIsWhole(kAddressBox)) {
        m_form.WriteStatus(kMsgAddressNotWhole);
        return;
    }
    // https:// goes as http:// does: "https:" would never be found in a result,
    // and on Windows the colon would name a data stream instead of a file.
    m_form.WriteEditText(kAddressBox,
                         ReplaceText(ReplaceText(m_form.ReadEditText(kAddressBox), "http://", true),
                                     "https://", true));
    m_form.WriteEditText(kAddressBox, ReplaceText(m_form.ReadEditText(kAddressBox), "/", true));
    if (m_form.ReadEditText(kAddressBox).empty()) {
        m_form.WriteStatus(kMsgEnterAddress);
        return;
    }
    if (!IsStorableAddress(m_form.ReadEditText(kAddressBox))) {
        m_form.WriteStatus(kMsgAddressNotStorable);
        return;
    }

    bool exists = false;
    FileSearch search;
    for (Text name = FindFileName(search, SiteFileName("*")); !name.empty();
         name = FindFileName(search, Text())) {
        if (CompareText(AddressOfFileName(name), m_form.ReadEditText(kAddressBox)) == 0) {
            exists = true;
            break;
        }
    }
    EndFileSearch(search);
    if (exists) {
        m_form.WriteStatus(kMsgSiteExists);
        return;
    }

    // Created exclusively: a file of that name that the listing did not match
    // (other letter case on a case-insensitive file system, or one made meanwhile)
    // keeps its keywords.
    const Text fileName = SiteFileName(m_form.ReadEditText(kAddressBox));
    const bool created = CreateNewFile(fileName);
    if (!created && SiteFileListed(fileName)) {
        m_form.WriteStatus(kMsgSiteExists);
        return;
    }

    RefreshSiteList();
    m_form.WriteComboText(kSiteList, m_form.ReadEditText(kAddressBox));
    // The list first: the add's own result is what the status pane keeps.
    LoadKeywords();
    m_form.WriteStatus(created ? kMsgSiteAdded : kMsgSiteAddFailed);
}

void SiteStore::DeleteSite() {
    if (m_form.ReadComboText(kSiteList).empty())
        return;
    if (!m_form.Confirm(JoinText(kAskDeleteSite, m_form.ReadComboText(kSiteList), "?"),
                        kAskDeleteSiteCaption)) {
        return;
    }
    const Text fileName = CurrentSiteFile();
    const bool removed = !fileName.empty() && RemoveFile(fileName);
    RefreshSiteList();
    LoadKeywords();
    m_form.WriteEditText(kAddressBox, Text());
    m_form.WriteStatus(removed ? kMsgSiteDeleted : kMsgSiteDeleteFailed);
}

void SiteStore::LoadKeywords() {
    m_form.RemoveAllRows();
    const Text fileName = CurrentSiteFile();
    Bytes content;
    if (!fileName.empty() && ReadFile(fileName, content) == FileRead::Failed) {
        // Said, not taken for an empty site: the user must not believe the
        // keywords gone.
        content = Bytes();
        m_form.WriteStatus(kMsgSiteFileUnreadable);
    }
    m_keywords = SplitText(BytesToText(content), kKeywordSeparator);
    const int count = m_keywords.Count();
    for (int i = 1; i <= count; ++i) {
        const int row = m_form.AppendRow();
        m_form.WriteCell(row, kColumnKeyword, m_keywords.At(i));
        m_form.WriteCell(row, kColumnNumber, NumberToText(i));
    }
    m_form.WriteEditText(kAddressBox, m_form.ReadComboText(kSiteList));
}

bool SiteStore::KeywordExists() {
    const Text fileName = CurrentSiteFile();
    m_keywords = SplitText(fileName.empty() ? Text() : BytesToText(ReadWholeFile(fileName)),
                           kKeywordSeparator);
    for (const Text& element : m_keywords) {
        if (CompareText(element, m_form.ReadEditText(kKeywordBox)) == 0) {
            m_form.WriteStatus(kMsgKeywordExists);
            return true;
        }
    }
    return false;
}

void SiteStore::AddKeyword() {
    if (m_form.ReadEditText(kKeywordBox).empty()) {
        m_form.WriteStatus(kMsgEnterKeyword);
        return;
    }
    if (m_form.ReadComboText(kSiteList).empty()) {
        m_form.WriteStatus(kMsgChooseSiteToQuery);
        return;
    }
    // Before the duplicate check: "a?b" read for a lost character could match a
    // stored "a?b".
    if (!m_form.EditTextIsWhole(kKeywordBox)) {
        m_form.WriteStatus(kMsgKeywordNotWhole);
        return;
    }
    if (KeywordExists())
        return;

    // The keyword goes after the file's bytes; a typed site without a file gets
    // one. A file that is there but cannot be read is left alone: rewriting it
    // would lose every keyword in it.
    const Text fileName = CurrentSiteFile();
    Bytes content;
    const bool written =
        !fileName.empty() && ReadFile(fileName, content) != FileRead::Failed &&
        WriteWholeFile(fileName, content,
                       TextToBytes(JoinText(m_form.ReadEditText(kKeywordBox), kKeywordSeparator)));
    LoadKeywords();
    m_form.WriteStatus(written ? kMsgKeywordAdded : kMsgKeywordAddFailed);
}

void SiteStore::DeleteKeyword() {
    if (m_form.ReadComboText(kSiteList).empty()) {
        m_form.WriteStatus(kMsgChooseTargetSite);
        return;
    }
    const int row = m_form.SelectedRow();
    const Text keyword = row >= 0 ? m_form.ReadCell(row, kColumnKeyword) : Text();
    if (keyword.empty()) {
        m_form.WriteStatus(kMsgChooseKeywordToDelete);
        return;
    }

    const Text fileName = CurrentSiteFile();
    bool written = false;
    if (!fileName.empty()) {
        int removed = 0;
        const Bytes rest = RemoveKeywordEntries(ReadWholeFile(fileName), keyword, removed);
        // Nothing to take out: the file stays as it is. Rewriting it would create a
        // typed site that has no file, or empty a file that could not be read.
        written = removed == 0 || WriteWholeFile(fileName, rest);
    }
    LoadKeywords();
    m_form.WriteEditText(kKeywordBox, Text());
    m_form.WriteStatus(written ? kMsgKeywordDeleted : kMsgKeywordDeleteFailed);
}

void SiteStore::CopyCurrentRowKeyword() {
    const int row = m_form.SelectedRow();
    m_form.WriteEditText(kKeywordBox, row >= 0 ? m_form.ReadCell(row, kColumnKeyword) : Text());
}

// ---- many keywords at once ------------------------------------------------------

KeywordsAdded SiteStore::AddKeywords(const KeywordLines& lines) {
    KeywordsAdded result;
    if (lines.storable.empty() && lines.unstorable.empty()) {
        m_form.WriteStatus(kMsgEnterKeyword);
        return result;
    }
    if (m_form.ReadComboText(kSiteList).empty()) {
        m_form.WriteStatus(kMsgChooseSiteToQuery);
        return result;
    }
    if (lines.storable.empty()) {
        m_form.WriteStatus(kMsgKeywordNotWhole);
        return result;
    }

    // As in AddKeyword: a file that is there but cannot be read is left alone.
    const Text fileName = CurrentSiteFile();
    Bytes content;
    if (fileName.empty() || ReadFile(fileName, content) == FileRead::Failed) {
        LoadKeywords();
        m_form.WriteStatus(kMsgKeywordAddFailed);
        return result;
    }

    // What KeywordExists would compare against after each single addition: the
    // file's keywords, and the keywords each added line reads back as.
    const TextArray stored = SplitText(BytesToText(content), kKeywordSeparator);
    std::deque<Text> pieces;  // read-back keywords of added lines holding "##"
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<std::size_t>(stored.Count()) + lines.storable.size());
    for (const Text& keyword : stored)
        seen.insert(keyword.view());

    std::string appended;
    for (const Text& line : lines.storable) {
        if (!seen.insert(line.view()).second) {
            ++result.duplicates;
            continue;
        }
        ++result.added;
        appended += line.view();
        appended += kKeywordSeparator.view();
        if (FindText(line, kKeywordSeparator, false) > 0) {
            for (const Text& piece : SplitText(line, kKeywordSeparator))
                seen.insert(pieces.emplace_back(piece).view());
        }
    }

    result.done = result.added == 0 || WriteWholeFile(fileName, content, Bytes(appended));
    if (result.done) {
        m_form.WriteStatus(JoinText(kMsgKeywordAdded, Gbk(u8"（新增 "), NumberToText(result.added),
                                    Gbk(u8" 个，跳过重复 "), NumberToText(result.duplicates),
                                    Gbk(u8" 个）")));
    } else {
        result.added = 0;
        m_form.WriteStatus(kMsgKeywordAddFailed);
    }
    LoadKeywords();
    return result;
}

}  // namespace qinghe
