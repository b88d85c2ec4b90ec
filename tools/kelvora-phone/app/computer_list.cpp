/*
 * Feeds a list view with the computers read from the cloud, and keeps it current through pushes,
 * explicit refreshes and a timer for the age texts. Signing in opens the push channel and starts a
 * read; signing out closes it and empties the list. Reads run on the worker, which alone touches
 * the cloud connection, and their result is queued back to this object's thread, where show
 * replaces the rows. An empty message there means that the read succeeded.
 */
#include "tools/kelvora-phone/app/computer_list.h"

#include <algorithm>

#include "link/cloud/postgres_push_channel.h"
#include "platform/utf8_text.h"
#include "tools/kelvora-phone/app/figure_texts.h"
#include "tools/kelvora-phone/app/phone_account.h"
#include "tools/kelvora-phone/phone_cloud.h"

namespace kelvora {

namespace {

constexpr std::chrono::seconds ageRefresh{15};

}  // namespace

ComputerList::ComputerList(PhoneAccount& account, QObject* parent)
    : QAbstractListModel(parent), account_(account), cloud_(std::make_shared<std::unique_ptr<PhoneCloud>>()) {
    connect(&account_, &PhoneAccount::changed, this, &ComputerList::accountChanged);
    ages_.setInterval(std::chrono::milliseconds(ageRefresh));
    // The rows themselves do not change here. The age text is worked out in data from the current
    // time, so it is enough to have the views ask for that role again.
    connect(&ages_, &QTimer::timeout, this, [this] {
        if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {updatedRole});
    });
    ages_.start();
}

ComputerList::~ComputerList() {
    if (pushes_) pushes_->unregisterForRemoteNotifications();
}

int ComputerList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ComputerList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
        case macIDRole: return QString::fromStdString(row.macID);
        case nameRole: return QString::fromStdString(row.name);
        case modelRole: return QString::fromStdString(row.model);
        case updatedRole:
            return QString::fromStdString(phone_texts::updatedAgo(row.updatedAt, std::chrono::system_clock::now()));
        default: return {};
    }
}

QHash<int, QByteArray> ComputerList::roleNames() const {
    return {{macIDRole, "macID"}, {nameRole, "computerName"}, {modelRole, "computerModel"}, {updatedRole, "updated"}};
}

void ComputerList::accountChanged() {
    const auto& login = account_.login();
    if (!login) {
        // pushes_ doubles as the mark that an account is being listened to, so it must be null
        // again for the next sign-in to open a channel.
        if (pushes_) pushes_->unregisterForRemoteNotifications();
        pushes_.reset();
        // Dropped on the worker, after the reads already queued, as it is the only thread that
        // uses the connection.
        worker_.post([cloud = cloud_] { cloud->reset(); });
        show({}, {});
        return;
    }
    if (pushes_) return;  // the same account, still listening
    const CloudAccount::Login kept = *login;
    worker_.post([cloud = cloud_] { cloud->reset(); });
    // The channel gets its own copy of the login and so does not reach into account_.
    pushes_ = std::make_unique<PostgresPushChannel>([kept] {
        return CloudAccount::Read{CloudAccount::Read::Outcome::found, kept.account, kept.key};
    });
    pushes_->registerForRemoteNotifications({[this] { refresh(); }, {}, [this] { refresh(); }});
    refresh();
}

void ComputerList::refresh() {
    const auto& login = account_.login();
    if (!login) return;
    worker_.post([this, cloud = cloud_, login = *login] {
        std::vector<Row> rows;
        std::string message;
        try {
            // Connected at the first read and kept for later ones; accountChanged and a failure
            // both clear it.
            if (!*cloud) *cloud = std::make_unique<PhoneCloud>(login);
            for (auto& computer : (*cloud)->computers()) {
                const auto& status = computer.status;
                // Shown as the command line shows them: no control character acts, each is seen.
                rows.push_back({computer.macID,
                                status.name ? platform::escapeForTerminal(*status.name) : phone_texts::unreadableName,
                                platform::escapeForTerminal(status.model.value_or("")), status.updatedAt});
            }
        } catch (const PhoneCloudFailure& e) {
            // The next read starts with a new connection instead of the one that failed.
            cloud->reset();
            message = e.userText();
        }
        // Ordered by the bytes of the shown name, so "Zed" comes before "abc".
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
        // rows_ and the model's signals belong to this object's thread, so the worker only hands
        // the result over.
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows), message]() mutable { show(std::move(rows), message); },
            Qt::QueuedConnection);
    });
}

void ComputerList::show(std::vector<Row> rows, const std::string& message) {
    // A failed read keeps the computers last seen.
    if (message.empty() || !account_.signedIn()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const QString text = QString::fromStdString(message);
    if (text != message_) {
        message_ = text;
        emit messageChanged();
    }
}

}  // namespace kelvora
