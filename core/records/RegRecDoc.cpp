/*
 * Reads a record file, stores its content through the open message document and then puts the file
 * away. readFromFileWrapper() loads the bytes, and readFromData() parses them, has
 * processSections() store the result and goes on to the file itself. mLeaveInPlace carries the
 * decision to keep the file from the earlier steps to checkAndDeleteFileFromDisk(), so it has to
 * be set before that runs. Whether reading succeeds or not, a timer is set that closes the object.
 * automaticallyProcessRegRecs() stands apart: it finds waiting files and passes each to a
 * callback.
 */
#include "core/records/RegRecDoc.h"

#include "core/records/RegRecDocHost.h"
#include "core/store/HvDictionaryUtils.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/StoreLocation.h"
#include "core/store/TextCompare.h"
#include "core/store/VantleModelKeys.h"
#include "core/textutil/HvStringUtils.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/LogFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace records {

namespace {

// The file's first kMaxRecordFileSize + 1 bytes (enough to tell that it is too big), or
// nothing, with a log line, when it is not a regular file or cannot be read. The file is
// opened without blocking so that a pipe or device named like a record file cannot hang the
// program.
std::optional<std::string> readRecordFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        platform::Log::write(platform::formatLog("Cannot open the record file %@: %@",
                                                 path.string(), std::strerror(errno)));
        return std::nullopt;
    }
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file checked is the very one
    // that is read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        platform::Log::write(
            platform::formatLog("The record file %@ is not a regular file", path.string()));
        return std::nullopt;
    }
    std::string data;
    const std::size_t limit = records::kMaxRecordFileSize + 1;
    char buffer[16384];
    // One read may return less than asked for, so the loop goes on until the end of the file or
    // the limit of 1,048,577 bytes, one more than readFromData() accepts.
    while (data.size() < limit) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved before the close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            platform::Log::write(platform::formatLog("Cannot read the record file %@: %@",
                                                     path.string(), std::strerror(error)));
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return data;
}

std::string upperCased(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char may hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

platform::Dictionary dictionaryOf(const records::RecordSection& section) {
    platform::Dictionary dictionary;
    for (const auto& [key, value] : section) {
        dictionary.emplace(key, platform::Value(value));
    }
    return dictionary;
}

// The pointer leads into the given map and is good only as long as that map lives and keeps the
// section.
const records::RecordSection* findSection(const records::RecordSections& sections,
                                          std::string_view name) {
    const auto found = sections.find(name);
    return found == sections.end() ? nullptr : &found->second;
}

// Accepts a null section, so the result of findSection() can be passed straight in; a missing
// section and a missing key look the same to the caller.
std::optional<std::string> valueOf(const records::RecordSection* section, std::string_view key) {
    if (section == nullptr) {
        return std::nullopt;
    }
    const auto found = section->find(key);
    if (found == section->end()) {
        return std::nullopt;
    }
    return found->second;
}

// Every placeholder may grow the page address by a field's value, so a file of placeholders
// and one long field could make an address of many gigabytes; longer addresses are refused.
constexpr std::size_t kMaxPageAddressSize = records::kMaxRecordFileSize;

// At most the size of the address after substitution with escaping: escaped values hold no
// "<", so each "<" is replaced at most once, by at most three bytes per byte of a value.
std::size_t substitutedSizeBound(const std::string& url, const platform::Dictionary& fields) {
    std::size_t longest = 0;
    for (const auto& [code, value] : fields) {
        if (value.isString()) {
            longest = std::max(longest, value.stringValue().size());
        }
    }
    // An address of 40 bytes with two "<" and a longest value of 10 bytes gives 40 + 2 * 3 * 10 =
    // 100.
    const auto placeholders = static_cast<std::size_t>(std::count(url.begin(), url.end(), '<'));
    return url.size() + placeholders * 3 * longest;
}

} // namespace

RegRecDoc::RegRecDoc(RegRecDocServices services) : mServices(std::move(services)) {}

RegRecDoc::~RegRecDoc() {
    // The timer's callback holds a bare pointer to this object, so a pending timer must not
    // outlive it.
    if (mCloseTimer) {
        mServices.eventLoop.cancelTimer(*mCloseTimer);
    }
}

// Returns true even when the file cannot be read; that failure shows only in the log and in the
// scheduled close.
bool RegRecDoc::readFromFileWrapper(const fs::path& file) {
    myFileName = file.filename().string();
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    // When no absolute path can be made, the path is used as given. Normalizing it lets
    // checkAndDeleteFileFromDisk() compare it as text with the path it expects.
    mFileURL = (ec ? file : absolute).lexically_normal();
    DebugLog("RegRecDoc reading file %@ at %@", myFileName, mFileURL->string());
    const auto data = readRecordFile(*mFileURL);
    if (!data) {
        // This path skips readFromData(), so the close has to be scheduled here.
        mLeaveInPlace = true;
        scheduleClose();
        return true;
    }
    return readFromData(*data);
}

bool RegRecDoc::readFromData(std::string_view data) {
    // A file that is too big is not parsed, yet it still goes through the step that moves it away,
    // as do files whose text gives no sections.
    if (data.size() > records::kMaxRecordFileSize) {
        platform::Log::write(platform::formatLog("Refused the record file %@: larger than %@ bytes",
                                                 myFileName, records::kMaxRecordFileSize));
    } else {
        processSections(parse(records::decodeRecordFileLines(data)));
    }
    checkAndDeleteFileFromDisk();
    scheduleClose();
    DebugLog("Scheduled timer in RegRecDoc:readFromData");
    return true;
}

records::RecordSections RegRecDoc::parse(const std::vector<std::string>& lines) {
    return records::parseRecordSections(lines);
}

// Stores the record and the message of one file, at most once per identifier. The early returns
// differ in what becomes of the file: without a host it is marked to stay, while a file seen
// before or one without a "Record" section is still put away.
void RegRecDoc::processSections(const records::RecordSections& sections) {
    RegRecDocHost* const doc = mServices.host;
    if (doc == nullptr) {
        // Without a document nothing can be stored; the file waits for the next run.
        platform::Log::write(platform::formatLog(
            "No message document is open; the record file %@ is left for later", myFileName));
        mLeaveInPlace = true;
        return;
    }
    store::ManagedObjectContext& context = doc->managedObjectContext();

    // A file without an "id" is known by its file name instead, so a second file of the same name
    // then counts as processed.
    const std::string fileIdentifier =
        valueOf(findSection(sections, "FileInfo"), "id").value_or(myFileName);
    if (wasProcessedBefore(context, fileIdentifier)) {
        DebugLog("This is a previously requested file ");
        return;
    }
    std::optional<std::string> mfgr = valueOf(findSection(sections, "MfgrInfo"), "mfgr");
    if (mfgr) {
        mfgr = upperCased(*mfgr);
    }
    // Leaves before rememberFile(), so such a file is not recorded as processed.
    if (findSection(sections, "Record") == nullptr) {
        return;
    }

    platform::Dictionary fields =
        records::recordFieldsOfSections(sections).value_or(platform::Dictionary{});
    // Set before the message is built, so that the page address can use this field too. It
    // replaces a "USID" that the file itself brings.
    fields.insert_or_assign("USID", platform::Value(doc->userUuid()));
    std::optional<platform::Dictionary> message;
    if (const records::RecordSection* section = findSection(sections, "Message")) {
        message = messageWithFieldsSubstituted(*section, fields);
    }

    // Only the client application stores the record; the message below is delivered in either
    // case.
    if (doc->isClientApplication()) {
        if (auto* regRecord = context.insertNew<store::RegRecord>(store::RegRecordKeys::kEntity)) {
            regRecord->setRecordFromDictionary(fields);
        }
    }
    if (message) {
        deliverMessage(*doc, *message, mfgr);
    }
    doc->clearAllFilterCaches();
    // Adds the entry that wasProcessedBefore() looks for, after the record and the message have
    // been handled.
    rememberFile(context, fileIdentifier);
}

bool RegRecDoc::wasProcessedBefore(store::ManagedObjectContext& context,
                                   const std::string& fileIdentifier) {
    const auto previous =
        context.executeFetchRequest({store::FileInfoKeys::kEntity,
                                     [&fileIdentifier](const store::ManagedObject& object) {
                                         const platform::Value& id =
                                             object.primitiveValueForKey(store::FileInfoKeys::kId);
                                         return id.isString() && id.stringValue() == fileIdentifier;
                                     },
                                     {}});
    // A fetch without a result counts as not processed, so the file is then handled as new.
    return previous && !previous->empty();
}

std::optional<platform::Dictionary>
RegRecDoc::messageWithFieldsSubstituted(const records::RecordSection& section,
                                        const platform::Dictionary& fields) const {
    // The keys are exchanged first, because the address is looked up below under the store's key
    // and not under the file's.
    platform::Dictionary message =
        store::HvDictionaryUtils::rekeyDictionary(dictionaryOf(section), store::Message::keyMap());
    const auto url = message.find(store::MessageKeys::kMsgUrl);
    if (url == message.end()) {
        return message;
    }
    // Checked before substituting, so that an oversized address is never built. An absent result
    // drops the message alone; processSections() still stores the record and remembers the file.
    if (substitutedSizeBound(url->second.stringValue(), fields) > kMaxPageAddressSize) {
        platform::Log::write(platform::formatLog(
            "The page address of the message in the record file %@ would grow too long; "
            "the message is dropped",
            myFileName));
        return std::nullopt;
    }
    DebugLog("About to substitute into the url\n%@\nwith fields\n%@", url->second,
             platform::Value(fields));
    url->second = platform::Value(textutil::HvStringUtils::stringBySubstitutingFieldsFromDictionary(
        url->second.stringValue(), fields, true));
    DebugLog("After substitution %@", url->second);
    return message;
}

void RegRecDoc::deliverMessage(RegRecDocHost& doc, const platform::Dictionary& message,
                               const std::optional<std::string>& mfgr) {
    // Without a manufacturer code no channel can take the message.
    if (mfgr) {
        doc.addMessage(message, *mfgr);
    }
    // Both calls run even when no message was added.
    doc.reloadChannelBrowser();
    doc.checkForNewChannelsOrTopics();
}

void RegRecDoc::rememberFile(store::ManagedObjectContext& context,
                             const std::string& fileIdentifier) {
    if (store::ManagedObject* info = context.insertNewObject(store::FileInfoKeys::kEntity)) {
        // The identifier is stored as a string, which the comparison in wasProcessedBefore()
        // requires.
        info->setValueForKey(platform::Value(fileIdentifier), store::FileInfoKeys::kId);
    }
}

// Moves the file away only if it lies directly in the support folder; a file opened from elsewhere
// stays where it is.
void RegRecDoc::checkAndDeleteFileFromDisk() {
    if (mLeaveInPlace || !mFileURL) {
        return;
    }
    const auto support = store::StoreLocation::supportFolder(mServices.folders);
    if (!support) {
        return;
    }
    // With the support folder "/s", a file read from "/s/sub/a" has the expected path "/s/a"; the
    // two differ, so it is left in place.
    const fs::path expected = (*support / myFileName).lexically_normal();
    if (!store::equalsIgnoringCase(mFileURL->string(), expected.string())) {
        DebugLog("The record file %@ is not in the support folder; left in place",
                 mFileURL->string());
        return;
    }
    // The file moved is the one that was read: on a file system that tells letter case
    // apart, the expected path may name another file.
    if (mServices.recycleAfterSave) {
        mServices.recycleAfterSave(*mFileURL);
    } else if (mServices.host != nullptr && mServices.host->saveRecords()) {
        mServices.workspace.recycleFiles({*mFileURL});
    } else {
        platform::Log::write(platform::formatLog(
            "The store was not saved; the record file %@ stays in the support folder",
            mFileURL->string()));
    }
}

void RegRecDoc::closeMeWithTimer() {
    if (mClosed) {
        return;
    }
    // Set before the handler runs, so that a nested or later call returns at once and the handler
    // runs at most once.
    mClosed = true;
    // Forgets the timer, so that the destructor does not cancel it if the handler destroys this
    // object.
    mCloseTimer.reset();
    // The handler may destroy this document: nothing touches it afterwards.
    if (auto handler = std::move(mCloseHandler)) {
        // The handler was moved into a local variable, so it survives the destruction of the
        // member it came from.
        handler(*this);
    }
}

void RegRecDoc::scheduleClose() {
    // A new request replaces the pending one, so the delay starts again and at most one timer is
    // kept.
    if (mCloseTimer) {
        mServices.eventLoop.cancelTimer(*mCloseTimer);
    }
    mCloseTimer =
        mServices.eventLoop.scheduleAfter(kCloseDelaySeconds, [this] { closeMeWithTimer(); });
}

void RegRecDoc::automaticallyProcessRegRecs(
    const platform::UserFolders& folders,
    const std::function<void(const std::filesystem::path&)>& openFile) {
    const auto support = store::StoreLocation::supportFolder(folders);
    if (!support) {
        return;
    }
    // The names are collected first: opening a file moves it out of the folder.
    std::vector<fs::path> files;
    std::error_code ec;
    // An error while stepping ends the listing but not the work: the files found up to then are
    // still opened below.
    for (fs::directory_iterator it(*support, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        // The ending is compared with letter case, unlike the path in
        // checkAndDeleteFileFromDisk().
        if (name.ends_with(kFileExtension) && it->is_regular_file(typeError)) {
            files.push_back(*support / name);
        }
    }
    if (ec) {
        DebugLog("Cannot list the support folder %@: %@", support->string(), ec.message());
    }
    // The files come in the order the directory gave them, which is unspecified, so openFile must
    // not rely on one.
    for (const fs::path& file : files) {
        openFile(file);
    }
}

} // namespace records
