#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QTimer>

#include "model/time_point.h"
#include "platform/remote_notifications.h"
#include "platform/serial_executor.h"

namespace kelvora {

class PhoneAccount;
class PhoneCloud;

// The account's computers from their status records: name, model and how
// long ago each was updated. Read when the account signs in, when asked (on
// opening the list) and at every push on the account's channel.
class ComputerList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    enum Role { macIDRole = Qt::UserRole + 1, nameRole, modelRole, updatedRole };

    struct Row {
        std::string macID;
        std::string name;
        std::string model;
        std::optional<TimePoint> updatedAt;
    };

    explicit ComputerList(PhoneAccount& account, QObject* parent = nullptr);
    ~ComputerList() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString message() const { return message_; }
    const std::vector<Row>& rows() const { return rows_; }

    Q_INVOKABLE void refresh();

signals:
    void messageChanged();

private:
    void accountChanged();
    void show(std::vector<Row> rows, const std::string& message);

    PhoneAccount& account_;
    std::vector<Row> rows_;
    QString message_;
    QTimer ages_;  // the "… ago" texts move on
    std::unique_ptr<platform::RemoteNotifications> pushes_;
    std::shared_ptr<std::unique_ptr<PhoneCloud>> cloud_;  // the worker's alone
    platform::SerialExecutor worker_;                     // last: joined before the rest goes
};

}  // namespace kelvora
