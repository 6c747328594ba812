// The inspector's path for one input, in the mode the command line asks
// for, and for every input of the paths it is given, on one thread or
// several: main() runs the paths, the fuzz target one input at a time.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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
// written out by the calling thread in input order.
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

class Pool {
public:
    // Inputs go to the workers in runs of up to `run` (one for a stream,
    // so that each is inspected as soon as it is read); at most eight runs
    // per thread are held at once.
    Pool(const Mode& mode, const Options& options, unsigned jobs, AuditTally* tally)
        : mode_(mode), options_(options), tally_(tally), window_(8 * static_cast<size_t>(jobs)) {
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
        if (!next_) {
            // A run written out before is taken again with the room it had.
            if (spare_.empty()) {
                next_.reset(new Task);
            } else {
                next_ = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        Task& task = *next_;
        if (task.count == task.parts.size()) task.parts.emplace_back();
        std::swap(*part, task.parts[task.count++]);
        if (task.count >= run) hand();
    }
    // Writes out every input handed in; returns 1 when one of them failed.
    int finish() {
        if (next_) hand();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!order_.empty()) writeOldest(lock);
        return status_;
    }

private:
    // Hands the run being gathered to the workers; writes out those before
    // it that are done, and waits for the oldest while the window is full.
    void hand() {
        std::unique_ptr<Task> task = std::move(next_);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!order_.empty() && (order_.size() >= window_ || order_.front()->done)) writeOldest(lock);
        queue_.push_back(task.get());
        order_.push_back(std::move(task));
        const bool wake = idle_ > 0;
        lock.unlock();
        if (wake) waiting_.notify_one();
    }
    void work() {
        const bool table = !mode_.audit && !mode_.json && !mode_.item && !mode_.csv;
        for (;;) {
            Task* task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++idle_;
                waiting_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                --idle_;
                if (queue_.empty()) return;
                task = queue_.front();
                queue_.pop_front();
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
            bool wake;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                task->done = true;
                wake = writerWaits_;
            }
            if (wake) done_.notify_one();
        }
    }
    // The oldest run once it is done, written without the lock held.
    void writeOldest(std::unique_lock<std::mutex>& lock) {
        writerWaits_ = true;
        done_.wait(lock, [this] { return order_.front()->done; });
        writerWaits_ = false;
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
        spare_.push_back(std::move(task));
        lock.lock();
    }

    const Mode& mode_;
    const Options& options_;
    AuditTally* tally_;
    const size_t window_;
    std::unique_ptr<Task> next_;                // the run being gathered
    std::vector<std::unique_ptr<Task>> spare_;  // runs written out, for reuse
    std::mutex mutex_;
    std::condition_variable waiting_, done_;
    std::deque<Task*> queue_;                   // not yet taken by a worker
    std::deque<std::unique_ptr<Task>> order_;  // not yet written, in input order
    bool closing_ = false;
    size_t idle_ = 0;           // workers waiting for a run
    bool writerWaits_ = false;  // the calling thread waits for the oldest run
    bool tables_ = false;  // a table was written
    int status_ = 0;
    std::vector<std::thread> workers_;
};

// Inputs per run: a stream's are inspected one by one as they arrive.
constexpr size_t RUN = 16;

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
