// File pickers for tests: record the extensions each typed pick asked for and answer with a set path,
// nothing (cancelled) or a failure. Installed while the scope lives.
#pragma once

#include "core/errors.h"
#include "ui/file_pickers.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace testsupport {

struct FilePickLog {
    QList<QStringList> asked;      // the extensions of every typed pick, in order
    std::optional<QString> answer; // none: cancelled
    bool fail = false;             // every pick throws instead
};

class FakeFilePickers : public FilePickers {
public:
    explicit FakeFilePickers(std::shared_ptr<FilePickLog> log)
        : m_log(std::move(log)) {}
    QCoro::Task<std::optional<QString>> pickFileOfTypes(QWidget*, QStringList extensions) override {
        m_log->asked.append(extensions);
        if (m_log->fail) throw FormatError(QStringLiteral("no files"));
        co_return m_log->answer;
    }

private:
    std::shared_ptr<FilePickLog> m_log;
};

class FakeFilePickersScope {
public:
    FakeFilePickersScope() { FilePickers::install(std::make_unique<FakeFilePickers>(log)); }
    ~FakeFilePickersScope() { FilePickers::install(nullptr); }
    FakeFilePickersScope(const FakeFilePickersScope&) = delete;
    FakeFilePickersScope& operator=(const FakeFilePickersScope&) = delete;

    std::shared_ptr<FilePickLog> log = std::make_shared<FilePickLog>();
};

} // namespace testsupport
