/*
 * Tests that only well-formed http, https and mailto links count as openable, and that
 * OpenInBrowser passes exactly those, unchanged, to whatever opener is installed. TRecordingOpener
 * installs itself for its lifetime and records each link it is handed.
 */
#include "ui/links.h"

#include <gtest/gtest.h>

namespace {

class TRecordingOpener : public ILinkOpener {
 public:
  std::vector<std::string> Opened;
  bool Result = true;
  // The pointer SetLinkOpener returns is reinstalled by the destructor, so nested openers must be
  // destroyed in reverse order.
  TRecordingOpener() : previous_(SetLinkOpener(this)) {}
  ~TRecordingOpener() override { SetLinkOpener(previous_); }
  bool Open(const std::string& Url) override {
    Opened.push_back(Url);
    return Result;
  }

 private:
  ILinkOpener* previous_;
};

TEST(Links, OnlyWebAndMailLinksAreOpened) {
  struct Case {
    const char* link;
    bool web, openable;
  };
  const Case cases[] = {
      {"https://trackmill.example.org/", true, true},
      {"HTTP://Example.org/a?b=c&d=e", true, true},
      {"http://127.0.0.1:8080/x", true, true},
      {"mailto:someone@example.org", false, true},
      {"mailto:", false, false},
      {"http://", false, false},
      {"http:/relative", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"/usr/bin/xterm", false, false},
      {"--help", false, false},
      {"https://example.org/a b", false, false},      // a blank
      {"https://example.org/\nrm", false, false},     // a control character
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(IsWebLink(c.link), c.web);
    EXPECT_EQ(IsOpenableLink(c.link), c.openable);
    // A fresh opener per case makes Opened count only this case's call.
    TRecordingOpener opener;
    EXPECT_EQ(OpenInBrowser(c.link), c.openable);
    EXPECT_EQ(opener.Opened.size(), c.openable ? 1u : 0u);
    if (c.openable) EXPECT_EQ(opener.Opened[0], c.link);  // passed on unchanged
  }
  // A 3010-character link of valid form is still refused.
  EXPECT_FALSE(IsWebLink(std::string(3000, 'a').insert(0, "https://x/")));
}

TEST(Links, FailureToStartIsReported) {
  TRecordingOpener opener;
  opener.Result = false;
  // OpenInBrowser reports the opener's own result, yet the link was still handed over once.
  EXPECT_FALSE(OpenInBrowser("https://example.org/"));
  EXPECT_EQ(opener.Opened.size(), 1u);
}

}  // namespace
