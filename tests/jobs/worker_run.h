#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QThread>
#include <QVariant>
#include <QtTest>

#include <atomic>

namespace support {

// Runs one worker as the main window does: moved to a thread of its own, `run` started by the
// thread, `finished` and `failed` ending the thread and disposing of the worker. The worker's
// signals reach this object, on the test thread, by queued delivery (their arguments copied
// through Qt's meta-type system) and are recorded by the two spies.
class WorkerRun : public QObject {
    Q_OBJECT

public:
    template <typename Worker>
    explicit WorkerRun(Worker* worker)
        : finished_spy(this, &WorkerRun::finished), failed_spy(this, &WorkerRun::failed) {
        worker->moveToThread(&thread_);
        connect(&thread_, &QThread::started, worker, &Worker::run);
        connect(worker, &Worker::finished, this,
                [this](const auto& result) { emit finished(QVariant::fromValue(result)); });
        connect(worker, &Worker::failed, this, &WorkerRun::failed);
        connect(worker, &Worker::finished, &thread_, &QThread::quit);
        connect(worker, &Worker::failed, &thread_, &QThread::quit);
        connect(worker, &Worker::finished, worker, &QObject::deleteLater);
        connect(worker, &Worker::failed, worker, &QObject::deleteLater);
        connect(worker, &QObject::destroyed, this, [this] { worker_destroyed_ = true; });
        // Counted where they are emitted, on the worker's thread; reading the count back after
        // the thread ended also orders all of the run before what the test does next.
        const auto count = [this] { emitted_.fetch_add(1, std::memory_order_acq_rel); };
        connect(worker, &Worker::finished, worker, count, Qt::DirectConnection);
        connect(worker, &Worker::failed, worker, count, Qt::DirectConnection);
    }

    ~WorkerRun() override {
        thread_.quit();
        thread_.wait();
    }

    // Starts the thread and waits until it has ended and every signal has been delivered.
    // False when the thread is still running after the time-out.
    bool start_and_wait(int timeout_ms = 30000) {
        thread_.start();
        QDeadlineTimer deadline(timeout_ms);
        while (!thread_.isFinished()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            thread_.wait(10);
        }
        emitted_on_thread_ = emitted_.load(std::memory_order_acquire);
        // Everything the worker emitted was posted before its thread ended.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // Exactly one signal came, and the worker was disposed of on its own thread.
    bool reported_once() const {
        return emitted_on_thread_ == 1 && finished_spy.count() + failed_spy.count() == 1 && worker_destroyed_;
    }

    template <typename Result> Result result() const {
        return finished_spy.isEmpty() ? Result() : qvariant_cast<Result>(finished_spy.at(0).at(0));
    }
    QString error() const { return failed_spy.isEmpty() ? QString() : failed_spy.at(0).at(0).toString(); }

    QSignalSpy finished_spy;
    QSignalSpy failed_spy;

signals:
    void finished(const QVariant& result);
    void failed(const QString& message);

private:
    QThread thread_;
    bool worker_destroyed_ = false;
    std::atomic<int> emitted_{0};
    int emitted_on_thread_ = 0;
};

} // namespace support

// Starts a WorkerRun and checks that the thread ended and that the worker reported exactly once.
#define VERIFY_RUN(run)                                                                                      \
    do {                                                                                                     \
        QVERIFY2((run).start_and_wait(), "the worker's thread did not end");                                 \
        QVERIFY2((run).reported_once(), qPrintable(QStringLiteral("finished %1 times, failed %2 times (%3)") \
                                                       .arg((run).finished_spy.count())                      \
                                                       .arg((run).failed_spy.count())                        \
                                                       .arg((run).error())));                                \
    } while (false)

// Runs the worker under the name `run_name`.
#define RUN_WORKER(run_name, worker)                                                                         \
    support::WorkerRun run_name(worker);                                                                     \
    VERIFY_RUN(run_name)
