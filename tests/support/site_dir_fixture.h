// A fixture for the store handlers: a fresh program directory whose site folder
// bears its real name, the fake form, and a SiteStore working on both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/site_store.h"
#include "support/fake_form.h"
#include "support/test_data.h"
#include "text/files.h"

namespace qinghe::testing {

class SiteDirFixture : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(m_dir); }

    // Makes a site current as a pick from the list would, and loads it.
    void PickSite(const Text& address) {
        form.sites.text = address;
        store.LoadKeywords();
    }
    // The site directory's entries, as the file system lists them.
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename());
        return names;
    }

    TempDir m_temp;
    // The directory bears its real name, so the GBK name reaches the disk in UTF-8.
    std::filesystem::path m_dir = m_temp.path() / "排名网站";
    FakeForm form;
    TextArray keywords;
    SiteStore store{form, keywords,
                    JoinText(Text(m_temp.path().string()), kPathSeparator, kSiteDirectoryName)};
};

}  // namespace qinghe::testing
