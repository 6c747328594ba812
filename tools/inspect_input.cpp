// The inspector's path for one input, in the mode the command line asks
// for, and for every input of the paths it is given, on one thread or
// several: main() runs the paths, the fuzz target one input at a time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dates.h"
#include "output.h"
#include "report.h"

namespace inspect {

namespace {

// --expires-within: 3 when the certificate's period, read in full, is not
// read, does not hold the moment or ends within the days given.
int expiryStatus(const Input& in, const Options& options) {
    if (options.expiresWithin < 0 || in.kind != InputKind::CERTIFICATE) return 0;
    Certificate cert;
    std::string error;
    if (!readCertificate(viewOf(in.der), &cert, &error)) return 3;
    const Period period = periodAt(cert.notBefore, cert.notAfter, options.moment);
    return expiresWithin(period, options.moment, options.expiresWithin) ? 3 : 0;
}

int rendered(const Input& in, const Mode& mode, const Options& options, AuditTally* tally) {
    if (mode.csv) return printCsvRow(in, *mode.csv, options);
    if (mode.item) return printItemValue(in, *mode.item, options, mode.withNames);
    if (in.kind == InputKind::FAILURE) {
        // Under --json the input has its line too.
        if (mode.json) printFailureJson(in.source, {in.failure, 0, "input"});
        reportFailure(in.source, in.failure);
        if (mode.audit) {
            AuditResult failed;
            failed.status = 1;
            tally->add(failed);
        }
        return 1;
    }
    if (mode.audit) {
        const AuditResult result = auditInput(in);
        tally->add(result);
        if (result.status == 0) {
            if (mode.json) printAuditJson(in, result);
            else printAuditText(in, result);
        } else if (mode.json) {
            printFailureJson(in.source, result.failure);
        }
        return result.status;
    }
    if (mode.json) return printJson(in, options);
    if (tally->inputs++) emitf("\n");
    return printText(in, options);
}

}  // namespace

int inspectInput(const Input& in, const Mode& mode, const Options& options, AuditTally* tally) {
    const int status = rendered(in, mode, options, tally);
    return status ? status : expiryStatus(in, options);
}

namespace {

// A run of inputs on its way through the threads: read in order by the
// calling thread, inspected by a worker into its own record and tally, then
// written out in input order by the worker that finds it the oldest done.
struct Task {
    std::vector<InputPart> parts;  // [0, count) to inspect; the others keep the room of earlier parts
    size_t count = 0;
    Captured output;
    AuditTally tally;
    int status = 0;
    bool done = false;
};

// The most text a part of a run written out keeps for a later part.
constexpr size_t PART_ROOM_KEPT = 16384;

// How long a worker without a run looks for one before it sleeps.
constexpr int SPIN_MICROSECONDS = 50;

class Pool {
public:
    // Inputs go to the workers in runs of up to `run` (one for a stream,
    // so that each is inspected as soon as it is read); at most four runs
    // per thread are held at once.
    Pool(const Mode& mode, const Options& options, unsigned jobs, AuditTally* tally)
        : mode_(mode), options_(options), tally_(tally), window_(4 * static_cast<size_t>(jobs)),
          batch_(2 * static_cast<size_t>(jobs)) {
        for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        waiting_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    // Takes *part, and gives back in its place a part of an earlier run, for
    // its room to be used again.
    void add(InputPart* part, size_t run) {
        if (!next_) next_ = spareTask();
        Task& task = *next_;
        if (task.count == task.parts.size()) task.parts.emplace_back();
        std::swap(*part, task.parts[task.count++]);
        if (task.count >= run) hand();
    }
    // Waits until every input handed in is written out; returns the worst
    // status of them.
    int finish() {
        if (next_) hand();
        std::unique_lock<std::mutex> lock(mutex_);
        finishing_ = true;
        readerWaits_ = true;
        room_.wait(lock, [this] { return order_.empty() && !writing_; });
        readerWaits_ = false;
        return status_;
    }

private:
    // A run written out before, taken again with the room it had, or a new one.
    std::unique_ptr<Task> spareTask() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty()) return std::unique_ptr<Task>(new Task);
        std::unique_ptr<Task> task = std::move(spare_.back());
        spare_.pop_back();
        return task;
    }
    // Hands the run being gathered to the workers. While the window is
    // full, the calling thread sleeps until a batch of runs is written out,
    // so that it is woken once a batch rather than once a run.
    void hand() {
        std::unique_ptr<Task> task = std::move(next_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (order_.size() >= window_) {
            readerWaits_ = true;
            room_.wait(lock, [this] { return hasRoom(); });
            readerWaits_ = false;
        }
        queue_.push_back(task.get());
        queued_.store(queue_.size(), std::memory_order_relaxed);
        order_.push_back(std::move(task));
        const bool wake = idle_ > 0;
        lock.unlock();
        if (wake) waiting_.notify_one();
    }
    // A worker without a run looks for the next one for a while before it
    // sleeps: waking a sleeping worker costs the reading thread more than
    // reading a run, and the reader would then fall behind the workers.
    void awaitRun() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SPIN_MICROSECONDS);
        while (queued_.load(std::memory_order_relaxed) == 0 && !finishing_.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 64; ++i) pause();
            if (std::chrono::steady_clock::now() >= until) return;
        }
    }
    static void pause() {
#if defined(__SSE2__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }
    // What the calling thread waits for: room for a batch of runs, or at
    // the end every run written.
    bool hasRoom() const { return finishing_ ? order_.empty() && !writing_ : order_.size() + batch_ <= window_; }
    void work() {
        const bool table = !mode_.audit && !mode_.json && !mode_.item && !mode_.csv;
        for (;;) {
            Task* task;
            awaitRun();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++idle_;
                waiting_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                --idle_;
                if (queue_.empty()) return;
                task = queue_.front();
                queue_.pop_front();
                queued_.store(queue_.size(), std::memory_order_relaxed);
            }
            {
                CaptureScope capture(&task->output);
                for (size_t i = 0; i < task->count; ++i) {
                    const Input in = inputOf(task->parts[i]);
                    // A table is separated from the one before it, which
                    // may lie in an earlier run: the writer decides.
                    AuditTally fresh;
                    if (table && in.kind != InputKind::FAILURE) task->output.separator();
                    task->status = worseStatus(task->status, inspectInput(in, mode_, options_, table ? &fresh : &task->tally));
                }
            }
            bool wake = false, flush = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                task->done = true;
                // The worker that finds the oldest runs done writes them out,
                // one worker at a time, so that they leave in input order.
                if (!writing_) {
                    writing_ = true;
                    while (!order_.empty() && order_.front()->done) writeOldest(lock);
                    writing_ = false;
                    wake = readerWaits_ && hasRoom();
                    // Nothing more is on its way: what the stream holds goes
                    // out now, as standard input's inputs are read one by one.
                    flush = order_.empty();
                }
            }
            if (wake) room_.notify_one();
            if (flush) std::fflush(stdout);
        }
    }
    // The oldest run, which is done, written without the lock held; only
    // the writing worker calls it.
    void writeOldest(std::unique_lock<std::mutex>& lock) {
        std::unique_ptr<Task> task = std::move(order_.front());
        order_.pop_front();
        lock.unlock();
        task->output.writeOut(&tables_);
        if (mode_.audit) tally_->merge(task->tally);
        status_ = worseStatus(status_, task->status);
        task->count = 0;
        for (InputPart& part : task->parts)
            if (part.text.capacity() > PART_ROOM_KEPT) std::string().swap(part.text);
        task->output.reset();
        task->tally = AuditTally();
        task->status = 0;
        task->done = false;
        lock.lock();
        spare_.push_back(std::move(task));
    }

    const Mode& mode_;
    const Options& options_;
    AuditTally* tally_;         // merged into by the writing worker
    const size_t window_;
    const size_t batch_;        // the runs the calling thread waits to be written at once
    std::unique_ptr<Task> next_;                // the run being gathered
    std::vector<std::unique_ptr<Task>> spare_;  // runs written out, for reuse
    std::mutex mutex_;
    std::condition_variable waiting_, room_;
    std::deque<Task*> queue_;                   // not yet taken by a worker
    std::deque<std::unique_ptr<Task>> order_;  // not yet written, in input order
    bool closing_ = false;
    size_t idle_ = 0;           // workers waiting for a run
    bool writing_ = false;      // a worker is writing runs out
    bool readerWaits_ = false;  // the calling thread waits for room
    std::atomic<bool> finishing_{false};  // every input is handed in
    std::atomic<size_t> queued_{0};       // runs in queue_, as last set under the lock
    bool tables_ = false;       // a table was written; the writing worker's
    int status_ = 0;            // the writing worker's
    std::vector<std::thread> workers_;
};

// Inputs per run: a stream's are inspected one by one as they arrive.
// Runs of 32 are handed over half as often as runs of 16, and four of them
// per thread hold as many inputs as eight of 16 did.
constexpr size_t RUN = 32;

}  // namespace

int inspectPaths(const std::vector<std::string>& paths, const Mode& mode, const Options& options, unsigned jobs,
                 AuditTally* tally) {
    int status = 0;
    if (jobs <= 1) {
        for (const std::string& path : paths) {
            InputReader reader(path);
            InputPart part;
            while (reader.next(&part))
                status = worseStatus(status, inspectInput(inputOf(part), mode, options, tally));
        }
        return status;
    }
    Pool pool(mode, options, jobs, tally);
    for (const std::string& path : paths) {
        InputReader reader(path);
        InputPart part;
        while (reader.next(&part)) pool.add(&part, path == "-" ? 1 : RUN);
    }
    return pool.finish();
}

}  // namespace inspect
