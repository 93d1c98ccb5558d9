#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenterTest, ObserversHearTheirNameAndSenderInOrder) {
    NotificationCenter center;
    const int senderA = 0;
    const int senderB = 0;
    std::vector<std::string> heard;
    center.addObserver("Done", [&](const Notification& n) { heard.push_back("any:" + n.name); });
    center.addObserver(
        "Done", [&](const Notification&) { heard.push_back("fromA"); }, &senderA);
    center.addObserver("", [&](const Notification& n) { heard.push_back("all:" + n.name); });

    center.postNotification("Done", &senderB);
    center.postNotification("Other", &senderA);
    center.postNotification("Done", &senderA);

    EXPECT_EQ(heard, (std::vector<std::string>{"any:Done", "all:Done", "all:Other", "any:Done",
                                               "fromA", "all:Done"}));
}

TEST(NotificationCenterTest, UserInformationTravelsWithTheNotification) {
    NotificationCenter center;
    std::optional<platform::Dictionary> received;
    center.addObserver("Info", [&](const Notification& n) { received = n.userInfo; });
    center.postNotification("Info", nullptr, platform::Dictionary{{"key", "value"}});
    ASSERT_TRUE(received);
    EXPECT_EQ(received->at("key").stringValue(), "value");

    center.postNotification("Info", nullptr);
    EXPECT_FALSE(received);
}

TEST(NotificationCenterTest, ObserversMayChangeRegistrationsWhileANotificationIsDelivered) {
    NotificationCenter center;
    std::vector<std::string> heard;
    NotificationCenter::ObserverId second = 0;
    NotificationCenter::ObserverId first = 0;
    first = center.addObserver("N", [&](const Notification&) {
        heard.push_back("first");
        center.removeObserver(first);
        center.removeObserver(second);
        center.addObserver("N", [&](const Notification&) { heard.push_back("late"); });
    });
    second = center.addObserver("N", [&](const Notification&) { heard.push_back("second"); });

    center.postNotification("N", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    center.postNotification("N", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "late"}));
}

} // namespace
