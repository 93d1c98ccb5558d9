#pragma once

#include "core/records/RecordFileParser.h"
#include "platform/EventLoop.h"
#include "platform/UserFolders.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class ManagedObjectContext;
} // namespace store

namespace records {

class RegRecDocHost;

// What a record document works with. The loop and the workspace outlive the document.
struct RegRecDocServices {
    // The open message document; null when none is open, and then a file is left where it
    // is for a later run.
    RegRecDocHost* host = nullptr;
    platform::EventLoop& eventLoop;
    platform::Workspace& workspace;
    platform::UserFolders folders;
    // Takes a file that is to go to the Trash once the store holding its record has been
    // saved (the controller saves after a batch). Without it the document asks the host to
    // save before it recycles the file itself.
    std::function<void(const std::filesystem::path&)> recycleAfterSave{};
};

// The reader of one registration record file ("*.vantlerec"): it turns the file's record
// into a RegRecord, adds its message to the channel, remembers the file's identifier so that
// the file is never processed twice, moves a file from the support folder to the Trash and
// closes itself one second after reading. It has no window and never writes its file.
class RegRecDoc {
public:
    static constexpr std::string_view kFileExtension = ".vantlerec";
    static constexpr double kCloseDelaySeconds = 1.0;

    explicit RegRecDoc(RegRecDocServices services);
    // A document that has not closed yet stops its timer.
    ~RegRecDoc();
    RegRecDoc(const RegRecDoc&) = delete;
    RegRecDoc& operator=(const RegRecDoc&) = delete;

    // Called once when the document closes itself; the owner may destroy the document in it.
    void setCloseHandler(std::function<void(RegRecDoc&)> handler) {
        mCloseHandler = std::move(handler);
    }

    // Reads the file at the path (its name becomes myFileName). Answers true always: the
    // framework never reports an error for a record file. A file that is not a regular file
    // or cannot be read is logged and left in place.
    bool readFromFileWrapper(const std::filesystem::path& file);
    // Reads, processes, recycles and schedules the close; answers true. Data above
    // records::kMaxRecordFileSize is refused with a log line and not processed.
    bool readFromData(std::string_view data);

    static records::RecordSections parse(const std::vector<std::string>& lines);
    void processSections(const records::RecordSections& sections);
    // Moves the file to the Trash when it lies in the support folder (path compared ignoring
    // case), once the store holding its record is saved; a file opened from anywhere else
    // stays, and so does one whose store could not be saved.
    void checkAndDeleteFileFromDisk();
    // Closes the document (the action of the timer scheduled after reading).
    void closeMeWithTimer();

    // No window, nothing to save. Only RegRecDocTest asks for these; the programs never do.
    static std::optional<std::string> windowNibName() { return std::nullopt; }
    static std::optional<std::string> dataOfType(std::string_view /*typeName*/) {
        return std::nullopt;
    }

    // Hands every regular file directly inside the support folder whose name ends with
    // ".vantlerec" (case-sensitive), in listing order, to the open-file request.
    static void
    automaticallyProcessRegRecs(const platform::UserFolders& folders,
                                const std::function<void(const std::filesystem::path&)>& openFile);

    const std::string& fileName() const { return myFileName; }
    const std::optional<std::filesystem::path>& fileURL() const { return mFileURL; }
    bool isClosed() const { return mClosed; }

private:
    // Steps of processSections.
    // A file with this identifier was processed already (its FileInfo is stored).
    static bool wasProcessedBefore(store::ManagedObjectContext& context,
                                   const std::string& fileIdentifier);
    // The file's message under the store's keys, with the record's fields put into its page
    // address; nothing (and a log line) when the address would grow too long.
    std::optional<platform::Dictionary>
    messageWithFieldsSubstituted(const records::RecordSection& section,
                                 const platform::Dictionary& fields) const;
    // Adds the message to the manufacturer's channel and lets the document show it.
    static void deliverMessage(RegRecDocHost& doc, const platform::Dictionary& message,
                               const std::optional<std::string>& mfgr);
    // Stores the file's identifier, so that the file is never processed twice.
    static void rememberFile(store::ManagedObjectContext& context,
                             const std::string& fileIdentifier);
    void scheduleClose();

    RegRecDocServices mServices;
    std::string myFileName;
    // The file's absolute path, once one was given.
    std::optional<std::filesystem::path> mFileURL;
    // Set when the file was not read or not processed: it must stay for a later try.
    bool mLeaveInPlace = false;
    bool mClosed = false;
    std::optional<platform::EventLoop::TimerId> mCloseTimer;
    std::function<void(RegRecDoc&)> mCloseHandler;
};

} // namespace records
