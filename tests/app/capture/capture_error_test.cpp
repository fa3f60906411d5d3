/*
 * Checks that each CaptureError factory gives the exact sentence its description() shows the user,
 * filled with the application name it was given.
 */
#include <gtest/gtest.h>

#include "app/capture/capture.h"

namespace orvak {
namespace {

TEST(CaptureError, DescriptionsAreTheSentencesShownToTheUser) {
  // nothingReadable's flag picks the sentence: when false it names the application, when true it
  // asks the user to close the covering dialog instead.
  const struct {
    CaptureError error;
    const char* description;
  } cases[] = {
      {CaptureError::neverRead("1Password"), "Orvak never reads 1Password"},
      {CaptureError::noWindow("App"), "App has no window Orvak can read"},
      {CaptureError::nothingReadable("Firefox", false), "Nothing readable in Firefox"},
      {CaptureError::nothingReadable("Firefox", true), "Nothing readable — close the dialog covering the page"},
      {CaptureError::notTrusted(), "Desktop accessibility is off or out of reach"},
      {CaptureError::noFrontApp(), "No app in front"},
      {CaptureError::frontIsOrvak(), "Click into the window you want read first"},
      {CaptureError::unsureWindow("Chromium"), "Orvak can't tell which window is in front"},
      {CaptureError::noDocumentText("Okular"),
       "Okular doesn't show this document's text to the desktop's accessibility support"},
      {CaptureError::slowToAnswer("Writer"), "Writer is slow to answer — try again in a moment"},
      {CaptureError::outOfTime("Chromium"), "Chromium took too long to show its page — nothing was read"},
  };
  // EXPECT_EQ rather than ASSERT_EQ, so one run reports every wrong sentence, not just the first.
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.description);
}

}  // namespace
}  // namespace orvak
