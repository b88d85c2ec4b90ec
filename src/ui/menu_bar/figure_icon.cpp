#include "ui/menu_bar/figure_icon.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/text_style.h"
#include "ui/theme.h"

namespace kelvora {

namespace {

const QColor plateColor(32, 32, 32, 235);
const QColor numberColor(Qt::white);
const QColor unitColor(210, 210, 210);
const QColor downColor(100, 180, 255);
const QColor upColor(255, 150, 70);

// Each figure's own colour, for its tag: told apart at a glance once known.
QColor tagColor(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpu: return {100, 180, 255};
        case MenuBarItem::cpuTemp: return {255, 150, 70};
        case MenuBarItem::gpuTemp: return {200, 140, 255};
        case MenuBarItem::memory: return {90, 215, 120};
        case MenuBarItem::fan: return {90, 215, 230};
        case MenuBarItem::power: return {255, 220, 80};
        case MenuBarItem::network: break;
    }
    return numberColor;
}

// The tag's letter; the CPU's temperature has a thermometer instead.
QString tagLetter(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpu: return "C";
        case MenuBarItem::gpuTemp: return "G";
        case MenuBarItem::memory: return "M";
        case MenuBarItem::fan: return "F";
        case MenuBarItem::power: return "P";
        case MenuBarItem::cpuTemp:
        case MenuBarItem::network: break;
    }
    return {};
}

QImage plate(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(plateColor);
    p.drawRoundedRect(QRectF(image.rect()), size * 0.18, size * 0.18);
    return image;
}

QFont pixelFont(int pixels, QFont::Weight weight, int stretch = QFont::Unstretched) {
    QFont font = systemFont(10, weight);
    font.setPixelSize(std::max(1, pixels));
    font.setStretch(stretch);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// A text set as large as fits a box: its font and its ink at the origin's baseline.
struct FittedText {
    QString text;
    QFont font;
    QRectF ink;
    qreal digitHeight = 0;
};

// The outline's own bounds: the font's metrics give some marks (the degree
// sign) the whole ascent.
QRectF inkOf(const QString& text, const QFont& font) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path.boundingRect();
}

enum class Measure { withDigits, ownInk };

// A digit's ink height in a font, measured once per font: every text is
// measured against it.
qreal digitHeight(const QFont& font, int pixels, QFont::Weight weight, int stretch) {
    static QHash<quint64, qreal> measured;
    const quint64 key = quint64(pixels) << 32 | quint64(weight) << 16 | quint64(stretch);
    if (const auto found = measured.constFind(key); found != measured.constEnd()) return *found;
    return *measured.insert(key, inkOf("0", font).height());
}

// A text in a room: what its fit depends on.
struct FitKey {
    QString text;
    QFont::Weight weight;
    QSizeF room;
    Measure measure;

    bool operator==(const FitKey&) const = default;
};
size_t qHash(const FitKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, int(key.weight), key.room.width(), key.room.height(), int(key.measure));
}

// The largest pixel size whose ink fits the room: measured at least a digit
// high, or, for a mark as small as the degree sign, by its own ink. A narrower
// setting wins only with a larger size. Sizes fit up to some size and no
// further, so a search may start anywhere: from a guess it walks to the last
// size that fits, without one it halves the range.
FittedText search(const QString& text, QFont::Weight weight, QSizeF room, Measure measure) {
    // The text set in that size when it fits, else none.
    const auto fitting = [&](int pixels, int stretch) -> std::optional<FittedText> {
        FittedText f{text, pixelFont(pixels, weight, stretch), {}, 0};
        f.digitHeight = digitHeight(f.font, pixels, weight, stretch);
        // Too high by a digit alone: the text's own ink cannot make it fit.
        if (measure == Measure::withDigits && f.digitHeight > room.height()) return std::nullopt;
        f.ink = inkOf(text, f.font);
        const qreal height = measure == Measure::ownInk ? f.ink.height() : std::max(f.ink.height(), f.digitHeight);
        if (f.ink.width() > room.width() || height > room.height()) return std::nullopt;
        return f;
    };
    // Where a text of the same shape ("24%" after "23%") last fitted: mostly where this one fits.
    static QHash<FitKey, int> guesses;
    QString shape = text;
    for (QChar& c : shape) {
        if (c.isDigit()) c = '0';
    }
    const FitKey like{shape, weight, room, measure};
    const auto guessed = guesses.constFind(like);
    std::optional<FittedText> best;
    int bestPixels = 0, fullWidth = 0;  // the best size, and the best at full width
    const auto take = [&](std::optional<FittedText>& f, int pixels) {
        best = std::move(f);
        bestPixels = pixels;
    };
    for (int stretch : {100, 88, 76}) {
        if (stretch != 100 && !fullWidth) fullWidth = bestPixels;
        int low = bestPixels + 1, high = int(std::ceil(room.height() * (measure == Measure::ownInk ? 3.5 : 1.8)));
        if (best || guessed != guesses.constEnd()) {
            // From the guess (for a narrower setting: the size above the best) up while sizes fit, else down.
            const int start = best ? low : std::clamp(*guessed, low, std::max(low, high));
            for (int pixels = start; pixels <= high; ++pixels) {
                std::optional<FittedText> f = fitting(pixels, stretch);
                if (!f) break;
                take(f, pixels);
            }
            if (bestPixels >= start) continue;
            for (int pixels = start - 1; pixels >= low; --pixels) {
                std::optional<FittedText> f = fitting(pixels, stretch);
                if (!f) continue;
                take(f, pixels);
                break;
            }
            continue;
        }
        while (low <= high) {
            const int pixels = (low + high) / 2;
            std::optional<FittedText> f = fitting(pixels, stretch);
            if (f) {
                take(f, pixels);
                low = pixels + 1;
            } else {
                high = pixels - 1;
            }
        }
    }
    if (guesses.size() >= 1024) guesses.clear();
    guesses.insert(like, fullWidth ? fullWidth : bestPixels);
    if (best) return *best;
    FittedText smallest{text, pixelFont(4, weight, 76), {}, 0};
    smallest.ink = inkOf(text, smallest.font);
    smallest.digitHeight = digitHeight(smallest.font, 4, weight, 76);
    return smallest;
}

// The search builds and measures some thirty fonts; a figure's texts repeat
// from tick to tick, so each is fitted once per room. Bounded: a full cache
// starts again.
FittedText fit(const QString& text, QFont::Weight weight, QSizeF room, Measure measure = Measure::withDigits) {
    static QHash<FitKey, FittedText> fitted;
    const FitKey key{text, weight, room, measure};
    if (const auto found = fitted.constFind(key); found != fitted.constEnd()) return *found;
    if (fitted.size() >= 4096) fitted.clear();
    return *fitted.insert(key, search(text, weight, room, measure));
}

// Draws the text in the box, its digits centred on the box's middle line, to
// the left, the centre or the right; whole pixels keep the strokes sharp.
void place(QPainter& p, const FittedText& f, const QRectF& box, Qt::Alignment side, const QColor& color) {
    qreal x = box.center().x() - f.ink.width() / 2;
    if (side & Qt::AlignLeft) x = box.left();
    if (side & Qt::AlignRight) x = box.right() - f.ink.width();
    // A text without digits (the dash) is centred on its own ink.
    const bool digits = std::any_of(f.text.begin(), f.text.end(), [](QChar c) { return c.isDigit(); });
    const qreal baseline = digits ? box.center().y() + f.digitHeight / 2 : box.center().y() - f.ink.center().y();
    p.setFont(f.font);
    p.setPen(color);
    p.drawText(QPointF(std::round(x - f.ink.left()), std::round(baseline)), f.text);
}

// A thermometer standing in the left of the box: a stem over a round bulb.
void drawThermometer(QPainter& p, const QRectF& box, const QColor& color) {
    const qreal h = box.height(), bulb = h * 0.28, stem = h * 0.26;
    const QPointF bulbCentre(box.left() + bulb, box.bottom() - bulb);
    QPainterPath path;
    path.addRoundedRect(QRectF(bulbCentre.x() - stem / 2, box.top(), stem, h - bulb), stem / 2, stem / 2);
    path.addEllipse(bulbCentre, bulb, bulb);
    p.fillPath(path.simplified(), color);
}

// An arrow pointing down or up, filling the box's height.
void drawArrow(QPainter& p, const QRectF& box, bool down, const QColor& color) {
    const qreal w = box.width(), h = box.height(), stem = w * 0.36, head = h * 0.5;
    QPainterPath path;
    if (down) {
        path.addRect(QRectF(box.center().x() - stem / 2, box.top(), stem, h - head + 0.5));
        path.moveTo(box.left(), box.bottom() - head);
        path.lineTo(box.right(), box.bottom() - head);
        path.lineTo(box.center().x(), box.bottom());
    } else {
        path.addRect(QRectF(box.center().x() - stem / 2, box.top() + head - 0.5, stem, h - head + 0.5));
        path.moveTo(box.left(), box.top() + head);
        path.lineTo(box.right(), box.top() + head);
        path.lineTo(box.center().x(), box.top());
    }
    path.closeSubpath();
    p.fillPath(path.simplified(), color);
}

// "23%" splits into 23 and %, "2.6k" into 2.6 and k; "850" and "—" have no unit.
std::pair<QString, QString> numberAndUnit(const QString& value) {
    qsizetype end = value.size();
    while (end > 0 && !value[end - 1].isDigit() && value[end - 1] != QChar(0x2014)) --end;
    return {value.left(end), value.mid(end)};
}

// The rows of a square: the tag row takes the top two fifths, the number the
// rest; at 16 pixels letters of five pixels over digits of eight.
struct Rows {
    QRectF tag, number;

    explicit Rows(int size) {
        const qreal inset = std::max(1.5, size * 0.07);
        tag = QRectF(inset, inset, size - 2 * inset, size * 0.41 - inset);
        number = QRectF(inset, size * 0.45, size - 2 * inset, size * 0.55 - inset);
    }
};

void setHints(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// What a square keeps while its number changes: the plate, the tag (or
// arrow) and the unit.
struct TagKey {
    MenuBarItem item;
    std::optional<bool> down;
    QString unit;
    int size;

    bool operator==(const TagKey&) const = default;
};
size_t qHash(const TagKey& key, size_t seed = 0) {
    return qHashMulti(seed, int(key.item), key.down ? int(*key.down) + 1 : 0, key.unit, key.size);
}

QImage drawTagRow(const TagKey& key) {
    QImage image = plate(key.size);
    QPainter p(&image);
    setHints(p);
    const QRectF tagRow = Rows(key.size).tag;
    if (key.down) {
        drawArrow(p, QRectF(tagRow.topLeft(), QSizeF(tagRow.height() * 0.75, tagRow.height())), *key.down,
                  *key.down ? downColor : upColor);
    } else if (key.item == MenuBarItem::cpuTemp) {
        drawThermometer(p, tagRow, tagColor(key.item));
    } else {
        place(p, fit(tagLetter(key.item), QFont::Bold, {tagRow.width() / 2, tagRow.height()}), tagRow, Qt::AlignLeft,
              tagColor(key.item));
    }
    if (key.unit == "°") {  // a ring as high as the digits' upper part, not a letter o
        const QRectF ring(tagRow.topLeft(), QSizeF(tagRow.width(), tagRow.height() * 0.7));
        place(p, fit(key.unit, QFont::Bold, {ring.width() / 2, ring.height()}, Measure::ownInk), ring, Qt::AlignRight,
              unitColor);
    } else if (!key.unit.isEmpty()) {
        place(p, fit(key.unit, QFont::Bold, {tagRow.width() / 2, tagRow.height()}), tagRow, Qt::AlignRight, unitColor);
    }
    return image;
}

// The tag rows repeat from tick to tick: each is drawn once. Bounded: a full
// cache starts again.
QImage tagRow(const TagKey& key) {
    static QHash<TagKey, QImage> drawn;
    if (const auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
    if (drawn.size() >= 256) drawn.clear();
    return *drawn.insert(key, drawTagRow(key));
}

QImage drawSquare(const MenuBarFigure& figure, const std::string& value, std::optional<bool> down, int size) {
    const auto [number, unit] = numberAndUnit(QString::fromStdString(value));
    QImage image = tagRow({figure.item, down, unit, size});
    QPainter p(&image);
    setHints(p);
    const QRectF numberRow = Rows(size).number;
    place(p, fit(number, QFont::Bold, numberRow.size()), numberRow, Qt::AlignHCenter,
          figure.warning ? Theme::dark().yellow : numberColor);
    return image;
}

}  // namespace

// One square, drawn in a size when it is first shown in it; the mark comes
// drawn in every size.
class FigureIcon::Picture {
public:
    Picture(const MenuBarFigure& figure, qsizetype square) : figure_(figure), square_(square) {}
    explicit Picture(QList<QImage> mark) : images_(std::move(mark)) {
        for (int side : sizes) sides_.append(side);
    }

    bool isMark() const { return !figure_; }
    const QImage& at(int side) {
        auto found = drawn_.find(side);
        if (found == drawn_.end()) {
            found = drawn_.insert(side, drawOne(*figure_, square_, side));
            sides_.append(side);
        }
        return *found;
    }
    const QList<QImage>& images() {
        if (images_.isEmpty()) {
            for (int side : sizes) images_.append(at(side));
        }
        return images_;
    }
    const QList<int>& sides() const { return sides_; }

    static QImage drawOne(const MenuBarFigure& figure, qsizetype square, int side) {
        if (figure.item != MenuBarItem::network) return drawSquare(figure, figure.value, std::nullopt, side);
        return square == 0 ? drawSquare(figure, figure.value, true, side)
                           : drawSquare(figure, figure.upRate, false, side);
    }

private:
    std::optional<MenuBarFigure> figure_;
    qsizetype square_ = 0;
    QHash<int, QImage> drawn_;
    QList<int> sides_;
    QList<QImage> images_;  // in the order of sizes
};

namespace {

// One square as an icon that draws itself in whatever size it is shown, so
// that a tray whose icons are 14 or 20 pixels gets sharp strokes rather than a
// scaled picture, and a tray of one size gets that size alone.
class SquareEngine : public QIconEngine {
public:
    explicit SquareEngine(std::shared_ptr<FigureIcon::Picture> picture) : picture_(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        const QImage& image = at(qRound(side * ratio));
        const QRectF target(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        painter->drawImage(target, image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(at(std::min(size.width(), size.height())));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : FigureIcon::sizes) sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new SquareEngine(*this); }

private:
    const QImage& at(int side) { return picture_->at(std::clamp(side, 8, 256)); }

    std::shared_ptr<FigureIcon::Picture> picture_;
};

}  // namespace

FigureIcon::FigureIcon() : pictures_{std::make_shared<Picture>(markImages())}, redraws_(1) {}

QList<qsizetype> FigureIcon::setFigures(const std::vector<MenuBarFigure>& figures) {
    QList<qsizetype> redrawn;
    if (figures == figures_) return redrawn;
    // A figure keeps its squares when it is unchanged and they are where they were.
    std::vector<qsizetype> firstBefore;
    qsizetype at = 0;
    for (const MenuBarFigure& figure : figures_) {
        firstBefore.push_back(at);
        at += squares(figure);
    }
    std::vector<std::shared_ptr<Picture>> pictures;
    for (size_t i = 0; i < figures.size(); ++i) {
        const qsizetype first = qsizetype(pictures.size());
        const bool kept = i < figures_.size() && figures_[i] == figures[i] && firstBefore[i] == first;
        for (qsizetype k = 0; k < squares(figures[i]); ++k) {
            if (kept) {
                pictures.push_back(pictures_[size_t(first + k)]);
                continue;
            }
            pictures.push_back(std::make_shared<Picture>(figures[i], k));
            redrawn.append(first + k);
            ++redraws_;
        }
    }
    if (pictures.empty()) {
        pictures.push_back(std::make_shared<Picture>(markImages()));
        redrawn.append(0);
        ++redraws_;
    }
    pictures_ = std::move(pictures);
    figures_ = figures;
    return redrawn;
}

qsizetype FigureIcon::squares(const MenuBarFigure& figure) { return figure.item == MenuBarItem::network ? 2 : 1; }

const QList<QImage>& FigureIcon::images(qsizetype picture) const { return pictures_[size_t(picture)]->images(); }

QIcon FigureIcon::icon(qsizetype picture) const {
    const std::shared_ptr<Picture>& shown = pictures_[size_t(picture)];
    return shown->isMark() ? iconOf(shown->images()) : QIcon(new SquareEngine(shown));
}

QList<int> FigureIcon::sidesDrawn(qsizetype picture) const { return pictures_[size_t(picture)]->sides(); }

QList<QImage> FigureIcon::draw(const MenuBarFigure& figure, int size) {
    QList<QImage> drawn;
    for (qsizetype k = 0; k < squares(figure); ++k) drawn.append(Picture::drawOne(figure, k, size));
    return drawn;
}

QList<QImage> markImages() {
    QList<QImage> images;
    for (int size : FigureIcon::sizes) {
        QImage image = plate(size);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(numberColor);
        p.setFont(pixelFont(qRound(size * 0.8), QFont::Bold));
        p.drawText(image.rect(), Qt::AlignCenter, "k");
        images.append(image);
    }
    return images;
}

QIcon iconOf(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace kelvora
