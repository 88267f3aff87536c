// The testing API of the host's dialogs and services around them: task dialogs, the file
// dialog, progress meters and the cloud sign-in.

#include "draxel_testing/file_dialogs.h"
#include "draxel_testing/progress_testing.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/web_services.h"
#include "nav_dialog_internal.h"
#include "progress_meter_internal.h"
#include "task_dialog_internal.h"
#include "web_services_internal.h"

namespace draxel_testing {

// ---- task dialogs

void queueTaskDialogAnswer(const KvString& id, const TaskDialogAnswer& answer) {
    // The answer is rebuilt as the host's own type from the button and the links clicked; a field
    // added to TaskDialogAnswer reaches the host only when it is added here too.
    draxel_host::queueTaskDialogAnswer(id, {answer.button, answer.linksClicked});
}
// For answers that click no link: the host's overload taking a plain button is called directly.
void queueTaskDialogAnswer(const KvString& id, int button) { draxel_host::queueTaskDialogAnswer(id, button); }
void setDefaultTaskDialogAnswer(int button) { draxel_host::setDefaultTaskDialogAnswer(button); }
std::vector<TaskDialogRecord> taskDialogs() {
    // The copies stay valid after clearTaskDialogs, so a test can fetch the records, clear them
    // and still compare.
    std::vector<TaskDialogRecord> out;
    for (const auto& d : draxel_host::taskDialogs())
        out.push_back({d.id, d.title, d.mainInstruction, d.content, d.answer, d.parent});
    return out;
}
void clearTaskDialogs() { draxel_host::clearTaskDialogs(); }
void addTaskDialogDefinition(const KvString& file, const KvTaskDialogDefinition& definition) {
    draxel_host::addTaskDialogDefinition(file, definition);
}
void removeTaskDialogDefinition(const KvString& file, const KvString& id) {
    draxel_host::removeTaskDialogDefinition(file, id);
}
void setTaskDialogEcho(bool on) { draxel_host::setTaskDialogEcho(on); }

// ---- the file dialog

namespace {
// Queued answers and those of a handler both take this way, so they reach the host in the same
// form.
draxel_host::FileDialogAnswer hostAnswer(const FileDialogAnswer& a) { return {a.ok, a.path, a.filterIndex}; }
FileDialogRecord recordOf(const draxel_host::FileDialogRecord& r) {
    // Twelve values are matched by position. Neighbours of the same type can be swapped without a
    // compile error, so check the order against FileDialogRecord when either type changes.
    return {r.caption,      r.filters,       r.dialogId,     r.parent, r.resourceInstance, r.previewPresent,
            r.previewVisible, r.multiSelect, r.okButtonMenu, r.ok,     r.path,             r.filterIndex};
}
}  // namespace

void queueFileDialogAnswer(const FileDialogAnswer& answer) { draxel_host::queueFileDialogAnswer(hostAnswer(answer)); }
void setFileDialogHandler(FileDialogHandler handler) {
    // An empty handler is passed on as null. The wrapper below is never empty, so without this
    // branch the host would see a handler and calling it would throw std::bad_function_call.
    if (!handler) {
        draxel_host::setFileDialogHandler(nullptr);
        return;
    }
    // The wrapper translates in both directions: the host's record of the dialog into the testing
    // type for the handler, and the handler's answer back into the host's type. It owns the
    // handler, whose captures must therefore outlive its use by the host.
    draxel_host::setFileDialogHandler(
        [handler = std::move(handler)](const draxel_host::FileDialogRecord& shown) -> std::optional<draxel_host::FileDialogAnswer> {
            const std::optional<FileDialogAnswer> answer = handler(recordOf(shown));
            // An empty optional means that the handler gives no answer. It is kept apart from an
            // answer whose ok is false, which is a real answer and goes through hostAnswer.
            if (!answer) return std::nullopt;
            return hostAnswer(*answer);
        });
}
size_t pendingFileDialogAnswers() { return draxel_host::pendingFileDialogAnswers(); }
std::vector<FileDialogRecord> fileDialogs() {
    std::vector<FileDialogRecord> out;
    for (const auto& r : draxel_host::fileDialogs()) out.push_back(recordOf(r));
    return out;
}
void clearFileDialogs() { draxel_host::clearFileDialogs(); }
void setFileDialogEcho(bool on) { draxel_host::setFileDialogEcho(on); }
bool fileDialogFilterMatches(const KvUiNavFilter& filter, const KvString& path) {
    return draxel_host::fileDialogFilterMatches(filter, path);
}

// ---- progress meters

std::vector<ProgressMeterRecord> progressMeters() {
    // The values are those at the time of the call; a meter that moves on later does not change
    // the copy, so ask again to see its progress.
    std::vector<ProgressMeterRecord> out;
    for (const auto& r : draxel_host::progressMeters())
        out.push_back({r.limit, r.started, r.text, r.steps, r.stopped, r.deleted});
    return out;
}
void clearProgressMeters() { draxel_host::clearProgressMeters(); }
void setProgressMetersAvailable(bool available) { draxel_host::setProgressMetersAvailable(available); }
void showProgressOnTerminal(int fd) { draxel_host::showProgressOnTerminal(fd); }

// ---- the cloud sign-in

void setSignedIn(bool on) { draxel_host::setSignedIn(on); }
bool signedIn() { return draxel_host::signedIn(); }
int loginCalls() { return draxel_host::loginCalls(); }
bool userSignsIn() { return draxel_host::userSignsIn(); }
bool userSignsOut() { return draxel_host::userSignsOut(); }
void setSignInSucceeds(bool succeeds) { draxel_host::setSignInSucceeds(succeeds); }
void setCloudSupported(bool supported) { draxel_host::setCloudSupported(supported); }
void setSignInManagerAvailable(bool available) { draxel_host::setSignInManagerAvailable(available); }
std::vector<KvWindowHandle> cloudSignIns() { return draxel_host::cloudSignIns(); }
int loggedInQueries() { return draxel_host::loggedInQueries(); }
size_t signInObserverCount() { return draxel_host::signInObserverCount(); }

}  // namespace draxel_testing
