#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/fake_process_list.h"
#include "support/layout_requests.h"
#include "support/wait_for.h"
#include "ui/popover/processes_section.h"

namespace kelvora {
namespace {

using platform::SignalOutcome;

class ProcessesSectionTest : public ::testing::Test {
protected:
    ProcessesSectionTest() {
        // The user's own process and another user's, both holding memory.
        list->processes = {{10, 1, 0, 200 << 20, "mine"}, {11, 1, 0, 100 << 20, "theirs"}};
        list->theirs = {11};
    }

    QWidget* row(int32_t pid) const {
        for (QWidget* r : section.findChildren<QWidget*>("processRow"))
            if (r->isVisible() && r->property("pid").toInt() == pid) return r;
        return nullptr;
    }
    QToolButton* button(int32_t pid, const char* name) const {
        auto* b = row(pid) ? row(pid)->findChild<QToolButton*>(name) : nullptr;
        return b && b->isVisible() ? b : nullptr;
    }
    QString outcome(int32_t pid) const {
        auto* label = row(pid) ? row(pid)->findChild<QLabel*>("processOutcome") : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }

    std::shared_ptr<testing::FakeProcessList> list = std::make_shared<testing::FakeProcessList>();
    ProcessesSection section{std::make_shared<ProcessTable>(list, nullptr), Theme::light()};
};

// Reads go to the section's own thread; this waits for their answers.
bool readsBecome(testing::FakeProcessList& list, int count) {
    const bool reached = testing::waitFor([&] { return list.reads == count; }, 2000);
    testing::settle();
    return reached && list.reads == count;
}

TEST_F(ProcessesSectionTest, ReadsOnlyWhileShown) {
    section.refresh();
    EXPECT_TRUE(readsBecome(*list, 0));
    section.show();
    EXPECT_TRUE(readsBecome(*list, 1));
    section.refresh();
    EXPECT_TRUE(readsBecome(*list, 1));  // too soon for a share worth showing
    std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
    section.refresh();
    EXPECT_TRUE(readsBecome(*list, 2));
    section.hide();
    std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
    section.refresh();
    EXPECT_TRUE(readsBecome(*list, 2));
}

// Scrolled out of sight under the details of a small screen, the section
// reads nothing; scrolled into view, it starts afresh.
TEST_F(ProcessesSectionTest, ReadsNothingWhileScrolledOutOfView) {
    QScrollArea scroller;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* details = new QWidget;
    details->setFixedHeight(2000);
    column->addWidget(details);
    auto* inside = new ProcessesSection(std::make_shared<ProcessTable>(list, nullptr), Theme::light());
    column->addWidget(inside);
    scroller.setWidget(content);
    scroller.setWidgetResizable(true);
    scroller.resize(340, 300);
    scroller.show();
    testing::settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
    inside->refresh();
    EXPECT_TRUE(readsBecome(*list, 0));
    scroller.verticalScrollBar()->setValue(scroller.verticalScrollBar()->maximum());
    inside->refresh();
    EXPECT_TRUE(readsBecome(*list, 1));
}

// Asked to end a process, the row's question takes the focus before the
// buttons go, and its own button takes it back when the question goes: the
// details do not scroll away from the row on a small screen.
TEST_F(ProcessesSectionTest, AskingToEndAndCancellingKeepTheRowInView) {
    for (int32_t pid = 20; pid < 25; ++pid) list->processes.push_back({pid, 1, 0, 1 << 20, "mine too"});
    QScrollArea scroller;
    auto* inside = new ProcessesSection(std::make_shared<ProcessTable>(list, nullptr), Theme::light());
    scroller.setWidget(inside);
    scroller.setWidgetResizable(true);
    scroller.resize(340, 120);
    scroller.show();
    QApplication::setActiveWindow(&scroller);
    ASSERT_TRUE(readsBecome(*list, 1));
    QToolButton* end = nullptr;
    for (QWidget* r : inside->findChildren<QWidget*>("processRow"))
        if (r->isVisible() && r->property("pid").toInt() == 10) end = r->findChild<QToolButton*>("endProcess");
    ASSERT_NE(end, nullptr);
    scroller.ensureWidgetVisible(end);
    const int scrolled = scroller.verticalScrollBar()->value();
    end->setFocus();  // as a click gives it
    ASSERT_EQ(QApplication::focusWidget(), end);
    end->click();
    testing::settle();
    QToolButton* confirm = end->parentWidget()->findChild<QToolButton*>("confirmEndProcess");
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    EXPECT_EQ(scroller.verticalScrollBar()->value(), scrolled);

    // Asked no more, the row gives the focus back to its own button.
    QToolButton* cancel = end->parentWidget()->findChild<QToolButton*>("cancelEndProcess");
    cancel->setFocus();
    cancel->click();
    testing::settle();
    EXPECT_EQ(QApplication::focusWidget(), end);
    EXPECT_EQ(scroller.verticalScrollBar()->value(), scrolled);
}

// A list shorter than the last keeps the section's height, so that what lies
// below does not move at every sample (and is not repainted with it).
TEST_F(ProcessesSectionTest, AShorterListKeepsTheSectionsHeight) {
    for (int32_t pid = 20; pid < 25; ++pid) list->processes.push_back({pid, 1, 0, 1 << 20, "busy"});
    const auto work = [&](size_t busy) {
        for (size_t i = 0; i < busy; ++i) list->processes[2 + i].cpuTicks += 10;
        std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
        section.refresh();
    };
    section.show();
    ASSERT_TRUE(readsBecome(*list, 1));
    work(5);
    ASSERT_TRUE(readsBecome(*list, 2));
    ASSERT_NE(row(24), nullptr);
    const int full = section.sizeHint().height();
    work(2);
    ASSERT_TRUE(readsBecome(*list, 3));
    EXPECT_EQ(row(24), nullptr);
    EXPECT_EQ(section.sizeHint().height(), full);
}

// A row that shows another process repaints its name in place; a name
// that needs a taller font gets the height to show it whole.
TEST_F(ProcessesSectionTest, AnotherProcessInARowLaysNothingOutAgain) {
    section.show();
    ASSERT_TRUE(readsBecome(*list, 1));
    QWidget* shown = row(10);
    ASSERT_NE(shown, nullptr);
    auto* name = shown->findChild<QLabel*>();
    ASSERT_EQ(name->text(), "mine");
    testing::LayoutRequests requests;
    shown->installEventFilter(&requests);
    const auto showAgain = [&](const char* command) {
        list->processes[0] = {12, 1, 0, 200 << 20, command};
        std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
        section.refresh();
    };
    showAgain("another");
    ASSERT_TRUE(readsBecome(*list, 2));
    EXPECT_EQ(name->text(), "another");
    EXPECT_EQ(requests.count, 0);

    EXPECT_EQ(name->height(), name->sizeHint().height());

    // Japanese, and characters that other fonts draw, are shown whole.
    int reads = 2;
    for (const char* command : {"テキストエディター", "ภาษาไทย", "🦊 fox", "firefox"}) {
        showAgain(command);
        ASSERT_TRUE(readsBecome(*list, ++reads));
        EXPECT_EQ(name->text(), QString::fromUtf8(command));
        EXPECT_EQ(name->height(), name->sizeHint().height()) << command;
    }
}

// The main thread never waits for /proc: a slow read leaves the section
// answering, and its rows come when the read does.
TEST_F(ProcessesSectionTest, ASlowReadDoesNotHoldTheMainThread) {
    list->delay = std::chrono::milliseconds(300);
    QElapsedTimer held;
    held.start();
    section.show();
    EXPECT_LT(held.elapsed(), 200);
    EXPECT_EQ(row(10), nullptr);
    EXPECT_TRUE(testing::waitFor([&] { return row(10) != nullptr; }, 3000));
}

// A section dropped while its read is under way is not touched by the answer.
TEST_F(ProcessesSectionTest, AnAnswerAfterTheSectionIsGoneIsDropped) {
    list->delay = std::chrono::milliseconds(100);
    auto dropped = std::make_unique<ProcessesSection>(std::make_shared<ProcessTable>(list, nullptr), Theme::light());
    dropped->show();
    dropped.reset();
    testing::settle();
    EXPECT_EQ(list->reads, 1) << "the read ran out before the section went";
}

TEST_F(ProcessesSectionTest, OnlyTheUsersOwnRowsOfferToEnd) {
    section.show();
    ASSERT_TRUE(testing::waitFor([&] { return row(10) != nullptr; }));
    ASSERT_NE(row(11), nullptr);
    EXPECT_NE(button(10, "endProcess"), nullptr);
    EXPECT_EQ(row(11)->findChildren<QToolButton*>().size(), 4);
    for (QToolButton* b : row(11)->findChildren<QToolButton*>())
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    // A row without a button is as high as one with: the rows below stay put whoever's the processes are.
    EXPECT_EQ(row(11)->height(), row(10)->height());
}

// Asked, then SIGTERM; the outcome stays in the row, the rows meanwhile holding still.
TEST_F(ProcessesSectionTest, OutcomeIsSaidInTheRow) {
    struct Case {
        SignalOutcome outcome;
        const char* said;
    };
    for (const Case& c : {Case{SignalOutcome::sent, "終了しました"}, Case{SignalOutcome::refused, "終了できません"},
                          Case{SignalOutcome::gone, "すでにありません"}}) {
        list->outcome = c.outcome;
        list->sent.clear();
        section.show();
        ASSERT_TRUE(testing::waitFor([&] { return button(10, "endProcess") != nullptr; }, 5000)) << c.said;
        button(10, "endProcess")->click();
        EXPECT_TRUE(list->sent.empty());               // nothing before the confirmation
        EXPECT_EQ(button(11, "endProcess"), nullptr);  // one at a time
        ASSERT_NE(button(10, "confirmEndProcess"), nullptr);
        button(10, "confirmEndProcess")->click();
        EXPECT_EQ(list->sent, std::vector<int>{15});
        EXPECT_TRUE(testing::waitFor([&] { return outcome(10) == QString::fromUtf8(c.said); })) << c.said;
        section.refresh();
        EXPECT_EQ(outcome(10), QString::fromUtf8(c.said));
        section.hide();
    }
}

// Once its outcome has been read, an ended process leaves the rows at once,
// though the next read is not due or not answered yet.
TEST_F(ProcessesSectionTest, AnEndedProcessLeavesTheRowsAtOnce) {
    section.show();
    ASSERT_TRUE(readsBecome(*list, 1));
    ASSERT_NE(row(11), nullptr);
    button(10, "endProcess")->click();
    button(10, "confirmEndProcess")->click();
    ASSERT_TRUE(testing::waitFor([&] { return outcome(10) == QString::fromUtf8("終了しました"); }));
    list->processes.erase(list->processes.begin());  // it has exited
    list->delay = std::chrono::milliseconds(ProcessesSection::outcomeShownMs);
    ASSERT_TRUE(testing::waitFor([&] { return outcome(10).isEmpty(); }, ProcessesSection::outcomeShownMs * 2));
    EXPECT_EQ(row(10), nullptr);
    EXPECT_NE(row(11), nullptr);
    EXPECT_EQ(list->reads, 1);
}

}  // namespace
}  // namespace kelvora
