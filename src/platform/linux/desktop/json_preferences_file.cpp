#include "platform/linux/desktop/json_preferences_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QMetaObject>

#include "platform/diagnostics.h"
#include "platform/linux/files/move_aside.h"
#include "platform/linux/files/small_file.h"
#include "platform/linux/xdg/xdg_config_home.h"

namespace kelvora::platform {

namespace {

// Far more than any set of preferences; a larger file is not ours.
constexpr size_t maxFileBytes = 4u << 20;
// Ours nest two levels. Copying and writing a value recurse once per level, so a
// deeper file would overflow the stack at the next assignment.
constexpr int maxNesting = 64;

// Held around a read and a write of the preferences, so that two of this
// program's processes never merge into the same old file. A holder that hangs
// is not waited on for long: the write then goes ahead without it.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder) {
        if (!makeFolders(folder)) return;
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int attempt = 0; fd_ >= 0 && attempt < 400 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++attempt)
            ::usleep(5000);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// The settings object a file's text holds; none for anything else.
std::optional<nlohmann::json> settingsIn(const std::string& text) {
    bool tooDeep = false;
    const auto bounded = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth <= maxNesting) return true;
        tooDeep = true;
        return false;  // dropped, so the deep part is never built
    };
    nlohmann::json parsed = nlohmann::json::parse(text, bounded, false);
    if (!parsed.is_object() || tooDeep) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<std::string> JsonPreferencesFile::storedString(const std::filesystem::path& file,
                                                             const std::string& key) {
    const SmallFileRead read = readSmallFile(file, maxFileBytes);
    if (read.outcome != SmallFileRead::Outcome::read) return std::nullopt;
    const auto settings = settingsIn(read.text);
    if (!settings) return std::nullopt;
    const auto value = settings->find(key);
    if (value == settings->end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

JsonPreferencesFile::JsonPreferencesFile(std::filesystem::path file) : file_(std::move(file)) { load(); }

JsonPreferencesFile::~JsonPreferencesFile() = default;

std::filesystem::path JsonPreferencesFile::standardPath() { return xdgConfigHome() / "kelvora" / "preferences.json"; }

void JsonPreferencesFile::load() {
    // Loading comes first in a run, so what a write killed in an earlier run left is cleared here.
    removeLeftoverTemporaries(file_);
    if (readOnDisk(values_) == OnDisk::unreadable) moveAsideUnreadable();
}

JsonPreferencesFile::OnDisk JsonPreferencesFile::readOnDisk(nlohmann::json& values) const {
    const SmallFileRead read = readSmallFile(file_, maxFileBytes);
    if (read.outcome == SmallFileRead::Outcome::absent) {
        values = nlohmann::json::object();
        return OnDisk::absent;
    }
    if (read.outcome == SmallFileRead::Outcome::unreadable) return OnDisk::unreadable;
    auto parsed = settingsIn(read.text);
    if (!parsed) return OnDisk::unreadable;
    values = std::move(*parsed);
    return OnDisk::object;
}

void JsonPreferencesFile::moveAsideUnreadable() {
    movedAside_ = moveAside(file_, "corrupt");
    mayWrite_ = movedAside_.has_value();
    diagnostics::report(DiagnosticArea::platform, [&] {
        const std::string unread = "preferences: " + file_.string() + " holds no settings that can be read: ";
        return movedAside_ ? unread + "moved aside to " + movedAside_->string() + ", defaults used"
                           : unread + "it could not be moved aside, so defaults are used and nothing is saved";
    });
}

const nlohmann::json* JsonPreferencesFile::find(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

std::optional<int64_t> JsonPreferencesFile::integer(const std::string& key) const {
    const nlohmann::json* v = find(key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    return v->get<int64_t>();
}

std::optional<bool> JsonPreferencesFile::boolean(const std::string& key) const {
    const nlohmann::json* v = find(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> JsonPreferencesFile::string(const std::string& key) const {
    const nlohmann::json* v = find(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> JsonPreferencesFile::stringArray(const std::string& key) const {
    const nlohmann::json* v = find(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : *v) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::vector<uint8_t>> JsonPreferencesFile::bytes(const std::string& key) const {
    const nlohmann::json* v = find(key);
    if (!v || !v->is_object() || v->size() != 1 || !v->contains("bytes") || !(*v)["bytes"].is_string())
        return std::nullopt;
    const std::string& text = (*v)["bytes"].get_ref<const std::string&>();
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

void JsonPreferencesFile::setInteger(const std::string& key, int64_t value) { change(key, value); }

void JsonPreferencesFile::setBoolean(const std::string& key, bool value) { change(key, value); }

void JsonPreferencesFile::setString(const std::string& key, const std::string& value) { change(key, value); }

void JsonPreferencesFile::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    change(key, value);
}

void JsonPreferencesFile::setBytes(const std::string& key, const std::vector<uint8_t>& value) {
    const QByteArray raw(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    change(key, nlohmann::json::object({{"bytes", raw.toBase64().toStdString()}}));
}

void JsonPreferencesFile::remove(const std::string& key) {
    if (values_.contains(key)) change(key, std::nullopt);
}

void JsonPreferencesFile::change(const std::string& key, std::optional<nlohmann::json> value) {
    unsaved_[key] = std::move(value);
    nlohmann::json expected = values_;
    applyUnsaved(expected);
    if (!mayWrite_) {
        values_ = std::move(expected);
        return;
    }
    const FolderLock lock(file_.parent_path());
    nlohmann::json merged;
    if (readOnDisk(merged) == OnDisk::unreadable) {
        // Broken while this run went on: kept aside like one found at start, and what was known is written.
        moveAsideUnreadable();
        merged = values_;
    }
    applyUnsaved(merged);
    const bool changedOutside = merged != expected;
    values_ = std::move(merged);
    // Text that is not UTF-8 is written with replacement characters rather than not at all.
    const std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A failed write leaves the previous file whole; the next write carries these changes again.
    if (mayWrite_ && replaceFileAtomically(file_, text, 0600)) unsaved_.clear();
    // Told once the caller is done, like a change the watcher sees.
    if (changedOutside && watcher_)
        QMetaObject::invokeMethod(
            watcher_.get(), [this] { notifyOutsideChange(); }, Qt::QueuedConnection);
}

void JsonPreferencesFile::applyUnsaved(nlohmann::json& values) const {
    for (const auto& [key, value] : unsaved_) {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    }
}

void JsonPreferencesFile::startWatching() {
    if (!makeFolders(file_.parent_path())) return;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // The folder tells of a file renamed into place; the file itself of one written in place.
    watcher_->addPath(QString::fromStdString(file_.parent_path().string()));
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                     [this] { readOutsideChange(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(), [this] { readOutsideChange(); });
    readOutsideChange();
}

void JsonPreferencesFile::readOutsideChange() {
    // A file replaced by rename is a new one to watch.
    const QString file = QString::fromStdString(file_.string());
    watcher_->removePath(file);
    std::error_code error;
    if (std::filesystem::exists(file_, error)) watcher_->addPath(file);
    nlohmann::json onDisk;
    if (readOnDisk(onDisk) == OnDisk::unreadable) return;
    applyUnsaved(onDisk);
    if (onDisk == values_) return;
    values_ = std::move(onDisk);
    notifyOutsideChange();
}

std::shared_ptr<PreferencesStore> standardPreferences() {
    // One instance per process: each store holds the whole file, so two would undo each other's writes.
    static const auto shared = std::make_shared<JsonPreferencesFile>(JsonPreferencesFile::standardPath());
    return shared;
}

}  // namespace kelvora::platform
