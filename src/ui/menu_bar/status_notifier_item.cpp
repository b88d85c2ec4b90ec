/*
 * Exports the menu-bar item over D-Bus and tells the host what changed. The item holds text, icon
 * and tooltip state; an adaptor, its child, serves them as properties when the host reads them.
 * Setters store the new value first and then emit the adaptor's signal, which makes the host read
 * again. The constructor registers the types, then the menu, the object and the service name, and
 * only after that announces itself to the watcher. If a step fails, exported() stays false and the
 * setters only store.
 */
#include "ui/menu_bar/status_notifier_item.h"

#include <optional>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include "ui/menu_bar/dbus_menu.h"

namespace kelvora {

// The icon as the protocol carries it: width, height, ARGB32 in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniPixmaps = QList<SniPixmap>;

// The fields are in wire order, as the protocol fixes the structure: name, pixmaps, title,
// description.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString description;
};

}  // namespace kelvora

// Lets the types travel in a QVariant, through which property values reach the bus. It has to
// stand at global scope, after the types are complete.
Q_DECLARE_METATYPE(kelvora::SniPixmap)
Q_DECLARE_METATYPE(kelvora::SniToolTip)

namespace kelvora {

// The streaming operators define the D-Bus signature, here (iiay). Reading and writing must keep
// the same field order, or the two ends no longer agree on the type.
QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap) {
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.bytes;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap) {
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.bytes;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip) {
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.description;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    in.endStructure();
    return in;
}

namespace {

// Turns each image into width, height and raw pixels, four bytes each: 22 by 22 gives 1936 bytes.
// Null images are skipped, so the result can be shorter than the input.
SniPixmaps pixmapsOf(const QList<QImage>& icon) {
    SniPixmaps pixmaps;
    for (const QImage& image : icon) {
        if (image.isNull()) continue;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        SniPixmap pixmap{argb.width(), argb.height(), {}};
        pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
        for (int y = 0; y < argb.height(); ++y) {
            // Rows are fetched one by one because an image may pad its lines, while the output has
            // no gaps.
            const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
            // An ARGB32 pixel is one 32-bit number in the machine's byte order, so it is written
            // big-endian: opaque red, 0xFFFF0000, becomes the bytes FF FF 00 00 on every machine.
            for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(line[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// The widest text of the same shape, so a panel can keep the label's width
// steady while the figures change.
QString labelGuide(QString text) {
    // "CPU 23% 52°" becomes "CPU 88% 88°", and so does "CPU 47% 61°", so the guide changes only
    // when the shape of the text does, as from 9% to 10%.
    for (QChar& c : text) {
        if (c.isDigit()) c = '8';
    }
    return text;
}

}  // namespace

// The item's face on the bus. Property, slot and signal names here are the protocol's own member
// names, so renaming one breaks the hosts that use it. Values are read through the item at each
// request, so apart from the converted icon nothing here needs updating.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(kelvora::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(kelvora::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ guide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit StatusNotifierAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {}

    QString category() const { return "SystemServices"; }
    QString id() const { return item_->id(); }
    // Hosts show the title where the tooltip is empty: no tooltip means neither.
    QString title() const { return item_->toolTipShown_ ? QCoreApplication::applicationName() : QString(); }
    QString status() const { return "Active"; }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    QString emptyText() const { return {}; }
    // Hosts read the icon again at every signal of the item: it is converted once per picture.
    SniPixmaps iconPixmap() const {
        if (!pixmaps_) pixmaps_ = pixmapsOf(item_->icon());
        return *pixmaps_;
    }
    SniToolTip toolTip() const { return {{}, {}, item_->toolTipShown_ ? item_->text() : QString(), {}}; }
    bool itemIsMenu() const { return false; }
    // A D-Bus object path cannot be empty, so "/" stands for no menu.
    QDBusObjectPath menu() const { return QDBusObjectPath(item_->menu_ ? StatusNotifierItem::menuPath : "/"); }
    QString label() const { return item_->text(); }
    QString guide() const { return labelGuide(item_->text()); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y) { emit item_->activated(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { emit item_->activated(QPoint(x, y)); }
    // Asked of an item by hosts that do not read its menu themselves.
    void ContextMenu(int x, int y) { emit item_->menuRequested(QPoint(x, y)); }
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    friend class StatusNotifierItem;
    // Not owned: the item is this adaptor's parent and deletes it.
    StatusNotifierItem* item_;
    mutable std::optional<SniPixmaps> pixmaps_;  // the icon as last read, until a new one
};

StatusNotifierItem::StatusNotifierItem(const QString& id, const QList<QImage>& icon, QDBusConnection bus, QMenu* menu,
                                       QObject* parent)
    : QObject(parent), id_(id), icon_(icon), bus_(std::move(bus)) {
    // The bus can only marshal registered types, so this comes before the object is exported.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    // Made even without a bus, because setIcon() clears the adaptor's pixmaps whether or not the
    // item is exported.
    adaptor_ = new StatusNotifierAdaptor(this);
    if (!bus_.isConnected()) return;
    static int instances = 0;
    // The counter keeps names apart within one process: process 4200 gets names ending in -4200-1,
    // then -4200-2.
    serviceName_ = QString("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++instances);
    if (menu) {
        menu_ = new DBusMenu(*menu, this);
        // The menu is exported before the item that names its path, so a host that follows the
        // path finds it there.
        if (!bus_.registerObject(menuPath, menu_, QDBusConnection::ExportAdaptors)) return;
    }
    // The object goes on the bus before the name, so whoever sees the name can already read the
    // item.
    exported_ =
        bus_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors) && bus_.registerService(serviceName_);
    if (!exported_) {
        if (menu_) bus_.unregisterObject(menuPath);
        return;
    }
    // A watcher that restarts knows none of the earlier items, so each new registration of its
    // service name announces this one again.
    watcher_ = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    // The service watcher reports only later arrivals, so a watcher already running is told here.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    if (!exported_) return;
    // The name goes first, so that the item is seen to leave before its objects stop answering.
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(objectPath);
    if (menu_) bus_.unregisterObject(menuPath);
}

bool StatusNotifierItem::hostAvailable(const QDBusConnection& bus) {
    // The name is checked first, so that no call is made, and no timeout waited for, when there is
    // no watcher.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService)) return false;
    QDBusInterface watcher(watcherService, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", bus);
    watcher.setTimeout(2000);  // a watcher that does not answer must not hold up the start
    // A failed or timed-out read gives an invalid variant, which toBool() turns into false.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

// Judges by service names alone: one of the three on the bus is enough, and without a connection
// the answer is false.
bool StatusNotifierItem::hostShowsLabels(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    for (const char* service :
         {"org.ayatana.indicator.application", "com.canonical.indicator.application", "org.gnome.Shell"}) {
        if (bus.interface()->isServiceRegistered(service)) return true;
    }
    return false;
}

void StatusNotifierItem::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    if (!exported_) return;
    // The title does not follow the text: a host told of it would only read everything again.
    emit adaptor_->XAyatanaNewLabel(text_, labelGuide(text_));
    emit adaptor_->NewToolTip();
}

void StatusNotifierItem::setToolTipShown(bool shown) {
    if (shown == toolTipShown_) return;
    toolTipShown_ = shown;
    if (!exported_) return;
    // Tooltip and title both depend on the flag, so the host has to read both again.
    emit adaptor_->NewToolTip();
    emit adaptor_->NewTitle();
}

void StatusNotifierItem::setIcon(const QList<QImage>& icon) {
    icon_ = icon;
    // Cleared before the signal, so that the read it causes converts the new images and not the
    // old ones.
    adaptor_->pixmaps_.reset();
    if (exported_) emit adaptor_->NewIcon();
}

// Sends the service name without waiting for a reply. With no watcher running the call has no
// effect, and the service watcher brings control back here once one appears.
void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, "/StatusNotifierWatcher",
                                                       "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem");
    call << serviceName_;
    bus_.asyncCall(call);
}

}  // namespace kelvora

#include "status_notifier_item.moc"
