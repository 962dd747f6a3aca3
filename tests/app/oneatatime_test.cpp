// Messages shown one at a time, in the order posted, also those posted while one is shown.

#include "app/oneatatime.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(OneAtATime, AMessagePostedWhileOneIsShownWaitsForIt)
{
    QStringList shown;
    int open = 0, mostOpen = 0;
    OneAtATime* queue = nullptr;
    OneAtATime messages([&](const QString& text) {
        ++open;
        mostOpen = std::max(mostOpen, open);
        shown << text;
        // As a box's own event loop would: more messages arrive while this one is shown.
        if (text == "first") {
            queue->post("second");
            queue->post("third");
        }
        --open;
    });
    queue = &messages;
    messages.post("first");
    EXPECT_EQ(shown, QStringList({"first", "second", "third"}));
    EXPECT_EQ(mostOpen, 1);
    messages.post("later");
    EXPECT_EQ(shown.last(), "later");
}

} // namespace
