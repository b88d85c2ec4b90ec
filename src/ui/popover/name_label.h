#pragma once

#include <memory>

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QStaticText>

namespace kelvora {

// Names laid out to a width, kept for the labels that share them: the same
// few processes take turns in the rows from sample to sample, and laying a
// name out (cutting it to the width, then drawing it) is the dearest part
// of a new process in a row.
class NameLayouts {
public:
    struct Layout {
        QString shown;     // cut to the width where longer
        QStaticText text;  // laid out in the font
        int height = 0;    // a line of the font, or more where another font draws part of it
    };

    explicit NameLayouts(int width) : width_(width) {}
    int width() const { return width_; }
    // The name's layout in the label's font, where a line is lineHeight
    // high; laid out on first use.
    const Layout& of(const QString& name, const QWidget& label, int lineHeight);

private:
    static constexpr qsizetype most = 64;  // more are laid out anew

    int width_;
    QFont font_;          // of the layouts kept
    int lineHeight_ = 0;  // of a line in that font
    QHash<QString, Layout> layouts_;
};

// A name of a fixed width, cut where longer, drawn from its kept layout.
// It looks as a plain label does with the cut name as its text.
class NameLabel final : public QLabel {
    Q_OBJECT

public:
    explicit NameLabel(std::shared_ptr<NameLayouts> layouts, QWidget* parent = nullptr);

    // The whole name is the label's tooltip.
    void setName(const QString& name);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitFont();

    std::shared_ptr<NameLayouts> layouts_;
    int lineHeight_ = 0;  // of a plain label showing a line in the font
    QString name_;
    QStaticText shown_;
};

}  // namespace kelvora
