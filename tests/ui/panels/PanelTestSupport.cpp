/*
 * Lets a test hold directory listings, keep log lines and wait on the event loop. A listing
 * blocked in invoke() and the test thread meet through one mutex and one condition variable: the
 * listing notes its arguments and waits, the test sees it in waitForListings() and then grants a
 * permit or ends holding. The log capture keeps its state in globals because Qt takes a plain
 * function as message handler.
 */
#include "PanelTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QTest>
#include <chrono>
#include <stdexcept>

namespace duoscope::ui::test {

namespace {

// Every panel test reads numbers and times in American English; the time zone comes from the
// test's environment (UTC).
const bool localeFixed = [] {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}();

std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard lock(logMutex);
        logLines.append(message);
    }
    // Forwarded after the lock is released, so a slow handler does not hold up lines() or clear().
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

host::CommandOutcome SteppingChannel::invoke(std::string_view command, std::string_view argsJson) {
    if (command == "read_directory") {
        std::unique_lock lock(m_mutex);
        m_listed.emplace_back(argsJson);
        m_changed.notify_all();
        // A permit granted before the listing arrives is kept and used here. Once holding is off,
        // permits no longer matter.
        m_changed.wait(lock, [this] { return !m_holding || m_permits > 0; });
        if (m_holding)
            --m_permits;
        // The quotes make the whole path match: failing "/t/a" leaves "/t/ab" alone. Tested after
        // the wait, so a listing can be made to fail while it is held.
        if (!m_failing.empty() && argsJson.find("\"" + m_failing + "\"") != std::string::npos)
            return host::CommandOutcome::result(
                "\"Failed to read directory: Permission denied (os error 13)\"");
    }
    return m_real.invoke(command, argsJson);
}

std::optional<host::DirectoryIdentity> SteppingChannel::directoryIdentity(const std::string& path) {
    return m_real.directoryIdentity(path);
}

bool SteppingChannel::waitForListings(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return m_listed.size() >= count; });
}

void SteppingChannel::releaseOne() {
    // notify_all is needed because held listings and waitForListings() sleep on the same condition
    // variable.
    std::lock_guard lock(m_mutex);
    ++m_permits;
    m_changed.notify_all();
}

void SteppingChannel::releaseAll() {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_changed.notify_all();
}

void SteppingChannel::failListingsOf(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_failing = path;
}

std::vector<std::string> SteppingChannel::listedPaths() const {
    std::lock_guard lock(m_mutex);
    return m_listed;
}

LogCapture::LogCapture() {
    // Emptied before the handler goes in, so lines of an earlier capture do not show. Only one
    // capture may live at a time, as they share the lines and the saved handler.
    clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(logMutex);
    return logLines;
}

QStringList LogCapture::linesContaining(const QString& part) const {
    return lines().filter(part);
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex);
    logLines.clear();
}

std::shared_ptr<const trees::DirectoryTree> loadTree(const std::string& path) {
    host::HostCommandChannel channel;
    trees::LoadResult result = trees::DirectoryTree::load(
        channel, path, [](const std::string&) { return false; }, [](const std::string&) {});
    if (!result.tree)
        throw std::runtime_error("cannot load " + path + ": " + result.error);
    return result.tree;
}

} // namespace duoscope::ui::test
