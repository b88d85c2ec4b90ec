#include <memory>

#include <QLabel>
#include <gtest/gtest.h>

#include "ui/popover/name_label.h"
#include "ui/text_style.h"
#include "ui/theme.h"

namespace kelvora {
namespace {

// A name drawn from its kept layout looks as a plain label with the cut name
// does, to the pixel, whether it was laid out for this label or for another.
TEST(NameLabel, LooksAsAPlainLabelWithTheCutName) {
    const Theme theme = Theme::dark();
    const auto layouts = std::make_shared<NameLayouts>(140);
    const auto styled = [&](QLabel* label) { return styleLabel(label, TextStyle::subheadline, theme.primary); };
    for (const char* name :
         {"kelvora", "テキストエディター", "kworker/8:2-mm_percpu_wq",
          "a process with a name far longer than any row is wide", "ภาษาไทย", "🦊 fox", "שלום עולם", "(sd-pam)"}) {
        for (int label = 0; label < 2; ++label) {  // laid out, then kept
            NameLabel shown(layouts);
            styled(&shown);
            shown.setName(QString::fromUtf8(name));
            EXPECT_EQ(shown.toolTip(), QString::fromUtf8(name));
            EXPECT_EQ(shown.width(), 140) << name;
            QLabel plain(shown.text());
            styled(&plain);
            EXPECT_EQ(shown.height(), plain.sizeHint().height()) << name;
            plain.setFixedSize(shown.size());
            EXPECT_EQ(shown.grab().toImage(), plain.grab().toImage()) << name << (label ? ", kept" : ", laid out");
        }
    }
}

// Another font lays the names out anew.
TEST(NameLabel, AnotherFontLaysTheNameOutAgain) {
    const auto layouts = std::make_shared<NameLayouts>(140);
    NameLabel small(layouts), large(layouts);
    styleLabel(&small, TextStyle::caption2, Theme::light().primary);
    styleLabel(&large, TextStyle::callout, Theme::light().primary);
    for (NameLabel* label : {&small, &large}) label->setName("a process with a long name");
    EXPECT_LT(small.height(), large.height());
    EXPECT_GT(small.text().size(), large.text().size());
}

}  // namespace
}  // namespace kelvora
