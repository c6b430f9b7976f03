// SPDX-License-Identifier: BSD-2-Clause
#include "encode_pipeline.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "binarize.h"
#include "exit_codes.h"
#include "image_source.h"
#include "memory_budget.h"
#include "messages.h"
#include "phase_times.h"
#include "signal_cleanup.h"

namespace kalo_tool {

namespace {

constexpr uint32_t kDefaultDpi = 300;

struct FreeAnalysedPage {
    void operator()(kalo_jbig2_doc_page *page) const { kalo_jbig2_doc_page_free(page); }
};
using AnalysedPage = std::unique_ptr<kalo_jbig2_doc_page, FreeAnalysedPage>;

// A page's outcome; a failure's reason apart from `where`, put together
// only as it is printed, since building the line could fail for want of
// memory too.
struct Outcome {
    int exit_code = kExitOk;
    std::string reason;  // a failure's reason; "" for out of memory
    std::string where;
    const char *resolution = "";  // where the page's resolution came from, for -v
    EncodedPage page;
    AnalysedPage analysed;        // a shared document's page
    double analysed_seconds = 0;  // spent analysing it, over its halves
};

// One page on its way through the workers. A page coded alone whose mode
// makes two codings has them run as two tasks, in two workers at once, over
// the one decoded page: the last to finish keeps the smaller. A document's
// page is one task: its analysis makes both codings in turn, the generic one
// stopping once it is no smaller. Near the end, where workers would wait,
// it is split in two like a page coded alone (`split`): symbol mode and the
// whole generic coding in two workers at once, joined by the last.
struct PageJob {
    size_t index = 0;
    Image image;
    const kalo_jbig2_document *document = nullptr;  // analysed for it, instead of coded
    std::vector<Coding> codings;
    Pix *page = nullptr;               // decoded, binarised, in byte order
    std::vector<EncodedPage> results;  // one per coding
    std::vector<std::string> errors;   // "" where the coding succeeded
    size_t parts_left = 1;             // under the shared lock
    bool split = false;                // set under the shared lock
    AnalysedPage halves[2];            // split: the symbol and the generic analysis
    Outcome outcome;
    // The outcome's place in Shared::outcomes, made with the job: handing
    // the outcome on allocates nothing.
    std::map<size_t, Outcome>::node_type slot;
    ~PageJob() { pixDestroy(&page); }
};

// Work lent to the sink (Workers): its pieces taken in turn by every
// thread that helps.
struct Batch {
    const std::function<void(size_t)> *piece = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    size_t helpers = 0;  // under the shared lock: tasks of it not done
    void help() {
        for (size_t k = next++; k < count; k = next++) (*piece)(k);
    }
};

struct Task {
    std::shared_ptr<PageJob> job;
    size_t coding = 0;         // 0: decode too, and hand on the other codings
    Batch *batch = nullptr;    // instead of a page: help with the batch
    PageSink *sink = nullptr;  // instead of a page: code the document's page `page`,
    size_t page = 0;
    // or plan the group of these pages, the longest in analysis first,
    // and code them once planned
    std::shared_ptr<const std::vector<size_t>> group;
};

// Tasks in, outcomes out, and the workers, under one lock. Workers start as
// work comes, up to `most`: a page or two start no more threads than they
// use.
struct Shared {
    std::mutex mutex;
    std::condition_variable task_ready, outcome_ready, batch_done;
    std::deque<Task> tasks;
    std::map<size_t, Outcome> outcomes;
    std::vector<std::thread> pool;
    std::function<void()> worker;
    size_t most = 1;
    size_t idle = 0;          // workers waiting for a task
    bool input_done = false;  // every page read
    bool closing = false;
    PhaseTimes times;
    // Pages of the document being coded by the workers, and the first
    // failure there.
    size_t coding_left = 0;
    bool coded_news = false;  // a page coded since the main thread last wrote
    int coding_failure = kExitOk;
    std::string coding_error;
    std::condition_variable coding_done;

    // Under the lock: the pages of `order` to be coded, ahead of the pages
    // still to analyse.
    void post_coding(PageSink *sink, const std::vector<size_t> &order) {
        for (auto k = order.rbegin(); k != order.rend(); ++k) {
            tasks.push_front(Task{nullptr, 0, nullptr, sink, *k, nullptr});
            ++coding_left;
            if (idle < coding_left) grow();
        }
    }

    // Under the lock: one more worker, or false where there can be none.
    // One that cannot be started (no memory for its stack or its state)
    // leaves the work to the others. `pool` has room for `most`.
    bool grow() {
        if (closing || pool.size() >= most) return false;
        try {
            const SignalsHeld held;  // held by the worker for life
            pool.emplace_back(worker);
            return true;
        } catch (const std::exception &) {
            most = pool.size();
            return false;
        }
    }
};

// The page's resolution, and where it came from. Numbers the file gives
// without a unit keep their ratio only, the finer at the default.
const char *resolution_of(Pix *image, uint32_t forced, bool unitless, uint32_t *x_dpi, uint32_t *y_dpi) {
    if (forced != 0) {
        *x_dpi = *y_dpi = forced;
        return "from --dpi";
    }
    const l_int32 x = pixGetXRes(image), y = pixGetYRes(image);
    *x_dpi = x > 0 ? static_cast<uint32_t>(x) : y > 0 ? static_cast<uint32_t>(y) : kDefaultDpi;
    *y_dpi = y > 0 ? static_cast<uint32_t>(y) : *x_dpi;
    if (x <= 0 && y <= 0) return "assumed: the file gives none";
    if (!unitless) return "from the file";
    const double finer = std::max(*x_dpi, *y_dpi);
    *x_dpi = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(kDefaultDpi * (*x_dpi / finer))));
    *y_dpi = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(kDefaultDpi * (*y_dpi / finer))));
    return "assumed: the file gives no unit";
}

// Decodes and binarises the page; false with the outcome's error set.
bool decode_page(PageJob &job, const Options &options, const PageEncoder &encoder) {
    Outcome &outcome = job.outcome;
    std::string reason;
    bool unitless = false;
    Pix *image = job.image.decode(&reason, &unitless);
    job.image = Image();  // the input's bytes go as soon as they can
    if (image == nullptr) {
        outcome.exit_code = says_out_of_memory(reason) ? kExitEncode : kExitInput;
        outcome.reason = std::move(reason);
        return false;
    }
    outcome.resolution = resolution_of(image, options.dpi, unitless, &outcome.page.x_dpi, &outcome.page.y_dpi);
    if (encoder.ready()) job.page = binarize(image, {options.threshold, options.adaptive});
    pixDestroy(&image);
    if (job.page == nullptr || !to_byte_order(job.page)) {
        outcome.exit_code = kExitEncode;
        outcome.reason.clear();  // out of memory
        return false;
    }
    return true;
}

// The page's outcome once every coding is done: the first coding must
// succeed; a later one only replaces it when it succeeded and is smaller.
void finish_page(PageJob &job) {
    Outcome &outcome = job.outcome;
    if (outcome.exit_code != kExitOk) return;
    if (job.split) {
        // Where one half failed (memory), the other stands alone.
        AnalysedPage &symbol = job.halves[0], &generic = job.halves[1];
        if (symbol && generic) {
            kalo_jbig2_doc_page *page = nullptr;
            const kalo_jbig2_result rc = kalo_jbig2_doc_join_pages(symbol.release(), generic.release(), &page);
            outcome.analysed.reset(page);
            job.errors[0] = rc == KALO_JBIG2_OK ? "" : describe_result(rc);
        } else if (symbol || generic) {
            outcome.analysed = std::move(symbol ? symbol : generic);
            job.errors[0].clear();
        }
    }
    if (!job.errors[0].empty()) {
        outcome.exit_code = kExitEncode;
        outcome.reason = std::move(job.errors[0]);
        return;
    }
    if (job.document != nullptr) return;  // the analysed page is the outcome already
    size_t best = 0;
    for (size_t k = 1; k < job.results.size(); ++k)
        if (job.errors[k].empty() && job.results[k].bytes() < job.results[best].bytes()) best = k;
    outcome.page = std::move(job.results[best]);
}

// The job's page analysed for its document: in the document's mode, or as
// `mode`.
kalo_jbig2_result analyse(const PageJob &job, std::optional<uint32_t> mode, kalo_jbig2_doc_page **page) {
    const auto width = static_cast<uint32_t>(pixGetWidth(job.page));
    const auto height = static_cast<uint32_t>(pixGetHeight(job.page));
    const auto bytes_per_row = static_cast<uint32_t>(pixGetWpl(job.page)) * 4;
    const auto *data = reinterpret_cast<const uint8_t *>(pixGetData(job.page));
    const uint32_t x_dpi = job.outcome.page.x_dpi, y_dpi = job.outcome.page.y_dpi;
    return mode
               ? kalo_jbig2_doc_analyse_page_as(job.document, *mode, width, height, bytes_per_row, 1, data, x_dpi,
                                                y_dpi, page)
               : kalo_jbig2_doc_analyse_page(job.document, width, height, bytes_per_row, 1, data, x_dpi, y_dpi, page);
}

// The page analysed for its document in the document's mode: in the
// default lossless mode symbol mode first, then one generic region that
// stops as soon as it is no smaller. Symbol mode needs more memory: where
// it fails and the mode allows, one generic region stands. The reason in
// `error` on failure.
void analyse_page(PageJob &job, bool generic_may_stand, std::string *error) {
    kalo_jbig2_doc_page *page = nullptr;
    kalo_jbig2_result rc = analyse(job, std::nullopt, &page);
    if (rc != KALO_JBIG2_OK && generic_may_stand) rc = analyse(job, KALO_JBIG2_DOC_GENERIC, &page);
    job.outcome.analysed.reset(page);
    if (rc != KALO_JBIG2_OK) *error = describe_result(rc);
}

// One half of a split page: `half` 0 symbol mode, 1 the whole generic coding.
void analyse_half(PageJob &job, size_t half, std::string *error) {
    kalo_jbig2_doc_page *page = nullptr;
    const kalo_jbig2_result rc = analyse(job, half == 0 ? KALO_JBIG2_DOC_SYMBOL : KALO_JBIG2_DOC_GENERIC, &page);
    job.halves[half].reset(page);
    if (rc != KALO_JBIG2_OK) *error = describe_result(rc);
}

void work(Shared &shared, const Options &options, PageForm form) {
    PageEncoder encoder;
    while (true) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            ++shared.idle;
            shared.task_ready.wait(lock, [&] { return shared.closing || !shared.tasks.empty(); });
            --shared.idle;
            if (shared.tasks.empty()) return;
            task = std::move(shared.tasks.front());
            shared.tasks.pop_front();
        }
        if (task.sink != nullptr) {
            std::string error;
            int code = kExitEncode;
            bool planned = false;
            try {
                const PhaseTimer timer(shared.times, kPhaseCode);
                code = task.group ? task.sink->plan_group(task.page, &planned, &error)
                                  : task.sink->code_page(task.page, &error);
            } catch (const std::bad_alloc &) {
                error.clear();  // out of memory
            }
            std::unique_lock<std::mutex> lock(shared.mutex);
            if (planned) {
                try {
                    shared.post_coding(task.sink, *task.group);
                } catch (const std::bad_alloc &) {
                    code = kExitEncode;
                    error.clear();
                }
                lock.unlock();
                shared.task_ready.notify_all();
                lock.lock();
            }
            if (code != kExitOk && shared.coding_failure == kExitOk) {
                shared.coding_failure = code;
                shared.coding_error = std::move(error);
                shared.outcome_ready.notify_all();
            }
            if (!task.group && code == kExitOk) {
                shared.coded_news = true;  // perhaps a group's last: the main thread writes it
                shared.outcome_ready.notify_all();
            }
            if (--shared.coding_left == 0) shared.coding_done.notify_all();
            continue;
        }
        if (task.batch != nullptr) {
            task.batch->help();
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (--task.batch->helpers == 0) shared.batch_done.notify_all();
            continue;
        }
        PageJob &job = *task.job;
        bool coded = true;
        std::chrono::steady_clock::time_point started{};
        try {
            if (task.coding == 0) {
                const PhaseTimer timer(shared.times, kPhaseDecode);
                coded = decode_page(job, options, encoder);
                if (coded) {
                    for (EncodedPage &result : job.results) result = job.outcome.page;
                    if (job.codings.size() > 1) {
                        // The other codings go to the front, for idle workers now.
                        bool handed_on = false;
                        {
                            std::lock_guard<std::mutex> lock(shared.mutex);
                            // A document's page among the last: nothing else is
                            // left to do, so a worker that would wait takes half.
                            if (job.document != nullptr)
                                job.split =
                                    shared.tasks.empty() && shared.input_done && (shared.idle > 0 || shared.grow());
                            if (job.document == nullptr || job.split) {
                                // Counted as pushed: where memory runs out
                                // midway, the page waits only for those.
                                for (size_t k = job.codings.size() - 1; k >= 1; --k) {
                                    shared.tasks.push_front(Task{task.job, k, nullptr, nullptr, 0, nullptr});
                                    ++job.parts_left;
                                    handed_on = true;
                                }
                            }
                        }
                        if (handed_on) shared.task_ready.notify_all();
                    }
                }
            }
            std::string &error = job.errors[task.coding];
            const PhaseTimer timer(shared.times, kPhaseAnalyse);
            started = std::chrono::steady_clock::now();
            if (coded && job.split) {
                analyse_half(job, task.coding, &error);
            } else if (coded && job.document != nullptr) {
                analyse_page(job, job.codings.size() > 1, &error);
            } else if (coded &&
                       !encoder.encode(job.page, job.codings[task.coding], form, &job.results[task.coding], &error) &&
                       error.empty()) {
                error = "encoding failed";
            }
        } catch (const std::bad_alloc &) {
            shared.task_ready.notify_all();             // for codings handed on before memory ran out
            job.errors[task.coding] = "out of memory";  // within the string's own buffer: no allocation
        } catch (const std::exception &) {              // none is known to come; none may leave the thread
            shared.task_ready.notify_all();
            job.errors[task.coding] = "encoding failed";  // as above
        }
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (started != std::chrono::steady_clock::time_point{})
            job.outcome.analysed_seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (--job.parts_left != 0) continue;
        try {
            finish_page(job);
        } catch (const std::bad_alloc &) {
            job.outcome.exit_code = kExitEncode;
            job.outcome.reason.clear();  // out of memory
        }
        job.slot.mapped() = std::move(job.outcome);
        shared.outcomes.insert(std::move(job.slot));
        shared.outcome_ready.notify_all();
    }
}

// The pool lent to the sink: as many threads as the run has workers, the
// calling one among them, each taking the batch's pieces in turn.
class PoolWorkers : public Workers {
public:
    explicit PoolWorkers(Shared &shared) : shared_(shared) {}
    void run(size_t count, const std::function<void(size_t)> &piece) override {
        Batch batch;
        batch.piece = &piece;
        batch.count = count;
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            // Workers that cannot be had (no memory for a task's place or a
            // thread) leave the pieces to the others and this thread.
            try {
                for (size_t k = 1; k < std::min(count, shared_.most); ++k) {
                    shared_.tasks.push_front(Task{nullptr, 0, &batch, nullptr, 0, nullptr});
                    ++batch.helpers;
                    if (shared_.idle < batch.helpers) shared_.grow();
                }
            } catch (const std::bad_alloc &) {
            }
        }
        shared_.task_ready.notify_all();
        batch.help();
        std::unique_lock<std::mutex> lock(shared_.mutex);
        shared_.batch_done.wait(lock, [&] { return batch.helpers == 0; });
    }

private:
    Shared &shared_;
};

// Reads the inputs one after another, one image at a time.
class PageReader {
public:
    explicit PageReader(const Options &options) : options_(options) {}

    // The next image, or an empty one at the end (error empty) or on a failure.
    Image next(std::string *where, std::string *error) {
        while (true) {
            if (!source_) {
                if (next_input_ == options_.inputs.size()) return {};
                InputFile input;
                if (!read_input(options_.inputs[next_input_++], options_.max_pixels, &input, error)) return {};
                bytes_read_ += input.bytes.size();
                source_ = std::make_unique<ImageSource>(std::move(input), options_.max_pixels);
                known_pages_ += source_->count();
            }
            Image image = source_->next(error);
            if (image) {
                const size_t n = source_->images();
                *where = source_->name();
                if (n > 1 || source_->count() > 1) *where += " (image " + std::to_string(n) + ")";
                return image;
            }
            if (!error->empty()) return {};
            source_.reset();
        }
    }
    // Whether the next image may wait on the outside: it opens an input
    // that is not a regular file (standard input, a FIFO, a device).
    bool may_wait() const {
        if (source_ && source_->images() < source_->count()) return false;
        if (next_input_ == options_.inputs.size()) return false;
        const std::string &name = options_.inputs[next_input_];
        struct stat st;
        return name == "-" || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    }
    // Pages known so far, counting each input not yet read as one.
    size_t expected_pages() const { return known_pages_ + (options_.inputs.size() - next_input_); }
    uint64_t bytes_read() const { return bytes_read_; }

private:
    const Options &options_;
    std::unique_ptr<ImageSource> source_;
    size_t next_input_ = 0;
    size_t known_pages_ = 0;
    uint64_t bytes_read_ = 0;
};

std::string byte_size(uint64_t bytes) {
    char text[32];
    if (bytes < 10000) std::snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
    else if (bytes < 10000000) std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1e3);
    else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

class Progress {
public:
    // On a terminal: the progress line unless -v prints a line a page, the
    // summary unless -q.
    Progress(bool terminal, const Options &options)
        : shown_(terminal && !options.quiet && !options.verbose),
          summary_(terminal && !options.quiet),
          start_(std::chrono::steady_clock::now()) {}
    void page_done(size_t done, size_t total) {
        if (!shown_ || total < 2) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(messages(), "\rkalo-jbig2: page %zu of %zu, %.1f pages/s ", done, total,
                     seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
        printed_ = true;
    }
    // After a run of several pages, the line that stays: pages, bytes in
    // and out, time.
    void summary(size_t pages, uint64_t in, std::optional<uint64_t> out) {
        if (!summary_ || pages < 2) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const std::string written = out ? ", " + byte_size(*out) + " out" : "";
        // Spaces past the end clear what the progress line left.
        std::fprintf(messages(), "\rkalo-jbig2: %zu pages, %s in%s, %.1f s%10s\n", pages, byte_size(in).c_str(),
                     written.c_str(), seconds, "");
        printed_ = false;
    }
    // Ends the progress line, so that a message does not run on from it.
    void end_line() {
        if (printed_) std::fputc('\n', messages());
        printed_ = false;
    }
    ~Progress() { end_line(); }

private:
    bool shown_;
    bool summary_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point start_;
};

// A page coded alone in full; a document's page by its resolution only,
// the document saying the rest once it is coded.
void report_page(size_t number, const Outcome &outcome, bool analysed) {
    const EncodedPage &page = outcome.page;
    if (analysed) {
        std::fprintf(messages(), "kalo-jbig2: page %zu (%s): %u x %u dpi %s\n", number, outcome.where.c_str(),
                     page.x_dpi, page.y_dpi, outcome.resolution);
        return;
    }
    const double raw = static_cast<double>(page.width) * page.height / 8;
    std::fprintf(messages(), "kalo-jbig2: page %zu (%s): %s, %u x %u pixels, %zu bytes, ratio %.1f, %u x %u dpi %s\n",
                 number, outcome.where.c_str(), page.mode, page.width, page.height, page.bytes(),
                 page.bytes() != 0 ? raw / static_cast<double>(page.bytes()) : 0.0, page.x_dpi, page.y_dpi,
                 outcome.resolution);
}

// The run's first failure. Its line is put together only as it is
// printed: where memory ran out, building it could fail too.
struct Failure {
    int code = kExitOk;
    std::string where;                  // the page, or "" where `reason` names the file
    std::string reason;                 // "" for out of memory
    const std::string *file = nullptr;  // out of memory writing: the output

    void out_of_memory(const std::string *output) {
        if (code != kExitOk) return;
        code = kExitEncode;
        reason.clear();
        file = output;
    }
    // `removed`: the files of a page-per-file set taken back.
    void print(size_t removed) const {
        const char *name = !where.empty() ? where.c_str() : file != nullptr ? file->c_str() : "";
        std::fprintf(messages(), "kalo-jbig2: %s%s%s", name, *name != '\0' ? ": " : "",
                     reason.empty() ? "out of memory" : reason.c_str());
        if (removed == 1) std::fputs("; the page written before it is removed", messages());
        if (removed > 1) std::fprintf(messages(), "; the %zu pages written before it are removed", removed);
        std::fputc('\n', messages());
    }
};

}  // namespace

int run_pipeline(const Options &options, PageForm form, PageSink &sink) {
    // Until a worker starts, running out of memory may throw to the caller.
    const size_t workers = worker_count(options);
    Shared shared;
    const char *phases = std::getenv("KALO_JBIG2_PHASES");
    shared.times.on = phases != nullptr && phases[0] == '1';
    shared.worker = [&shared, &options, form] { work(shared, options, form); };
    shared.most = workers;
    shared.pool.reserve(workers);
    const size_t in_flight = 2 * workers;
    const std::vector<Coding> codings = codings_of(options.mode, options.quality);
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        started = shared.grow();
    }
    if (!started) {  // with no worker, nothing can be encoded
        std::fprintf(messages(), "kalo-jbig2: cannot start a worker thread: out of memory\n");
        return kExitEncode;
    }
    // From here on nothing may throw out of this function: a joinable
    // thread's end ends the process.
    auto close_pool = [&] {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.closing = true;  // no worker starts from here on
            shared.tasks.clear();
        }
        shared.task_ready.notify_all();
        for (std::thread &thread : shared.pool) thread.join();
    };

    // Pages are admitted while their estimates, added up, stay within the
    // budget, and whenever none is in flight, so that a page above it runs
    // alone. Each counts until its outcome is written.
    const uint64_t budget = memory_budget(options.memory);
    uint64_t admitted = 0;
    std::deque<uint64_t> estimates;  // of the pages not yet written, in order
    const kalo_jbig2_document *document = nullptr;
    PageReader reader(options);
    Progress progress(isatty(fileno(messages())) != 0, options);
    Failure failure;
    size_t submitted = 0, written = 0;
    bool input_done = false;
    // Pages are read one ahead of the workers: when the last is handed to
    // them, the input is known to be done, and a worker left without work
    // can take half of it.
    std::shared_ptr<PageJob> ahead;
    // The groups the workers code written out, once they are all coded.
    auto write_coded = [&](bool wait) {
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            if (wait) shared.coding_done.wait(lock, [&] { return shared.coding_left == 0; });
            shared.coded_news = false;
        }
        if (failure.code != kExitOk) return;
        try {
            const PhaseTimer timer(shared.times, kPhaseFinish);
            std::string error;
            if (const int code = sink.write_coded(&error); code != kExitOk) {
                failure.code = code;
                failure.reason = std::move(error);
            }
        } catch (const std::bad_alloc &) {
            failure.out_of_memory(&options.output);
        }
    };
    auto read_ahead = [&] {
        // An input that may keep the reader waiting (a pipe) waits for the
        // groups being coded to be written first: what is coded goes out
        // before the next page comes.
        if (reader.may_wait()) write_coded(true);
        std::shared_ptr<PageJob> job;
        std::string reason;
        try {
            job = std::make_shared<PageJob>();
            const PhaseTimer timer(shared.times, kPhaseRead);
            job->image = reader.next(&job->outcome.where, &reason);
        } catch (const std::bad_alloc &) {
            job.reset();
            failure.out_of_memory(nullptr);
        }
        if (job && job->image) {
            ahead = std::move(job);
            return;
        }
        input_done = true;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.input_done = true;
        }
        if (!reason.empty() && failure.code == kExitOk) {
            failure.code = says_out_of_memory(reason) ? kExitEncode : kExitInput;
            failure.reason = std::move(reason);
        }
    };
    // Hands the job to the workers; false, the failure set, without memory
    // for it.
    auto submit = [&](std::shared_ptr<PageJob> job) {
        try {
            std::map<size_t, Outcome> made;
            job->slot = made.extract(made.emplace(submitted, Outcome()).first);
            job->index = submitted;
            job->codings = codings;
            job->results.resize(codings.size());
            job->errors.resize(codings.size());
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.tasks.push_back(Task{std::move(job), 0, nullptr, nullptr, 0, nullptr});
                if (shared.idle == 0) shared.grow();
            }
        } catch (const std::bad_alloc &) {
            failure.out_of_memory(nullptr);
            return false;
        }
        ++submitted;
        shared.task_ready.notify_one();
        return true;
    };
    // The document's pages whose group is decided (one group at a time) go
    // to the workers ahead of the pages still to analyse (their shapes let
    // go the sooner): first the group's planning, in as many workers as
    // there are, then, by the one that finds it planned, its pages, the
    // longest in analysis first (a page's coding takes time as its analysis
    // did). False, the failure set, without memory for them.
    std::vector<double> seconds;  // by page added: spent analysing it
    size_t posted = 0;            // pages handed to the workers for coding
    auto post_coding = [&] {
        const size_t ready = sink.pages_ready();
        if (ready <= posted) return true;
        try {
            auto order = std::make_shared<std::vector<size_t>>();
            for (size_t k = posted; k < ready; ++k) order->push_back(k);
            std::stable_sort(order->begin(), order->end(),
                             [&](size_t l, size_t r) { return seconds[l] > seconds[r]; });
            std::lock_guard<std::mutex> lock(shared.mutex);
            for (size_t k = 0; k < std::min(shared.most, order->size()); ++k) {
                shared.tasks.push_front(Task{nullptr, 0, nullptr, &sink, posted, order});
                ++shared.coding_left;
                if (shared.idle < shared.coding_left) shared.grow();
            }
        } catch (const std::bad_alloc &) {
            failure.out_of_memory(&options.output);
            return false;
        }
        posted = ready;
        shared.task_ready.notify_all();
        return true;
    };
    while (true) {
        while (failure.code == kExitOk && submitted - written < in_flight) {
            if (!ahead && !input_done) read_ahead();
            if (!ahead) break;
            const uint64_t estimate = ahead->image.memory();
            if (submitted != written && (admitted > budget || estimate > budget - admitted)) break;
            try {
                estimates.push_back(estimate);
            } catch (const std::bad_alloc &) {
                failure.out_of_memory(nullptr);
                break;
            }
            admitted += estimate;
            std::shared_ptr<PageJob> job = std::move(ahead);
            if (!input_done) read_ahead();  // the last page goes to the workers known as the last
            if (failure.code != kExitOk) break;
            // Pages go into the sink's document where it has one (a PDF, one
            // JBIG2 file), decided with the first page.
            if (submitted == 0) document = sink.document();
            job->document = document;
            if (!submit(std::move(job))) {
                admitted -= estimates.back();
                estimates.pop_back();
                break;
            }
        }
        if (written == submitted) break;
        Outcome outcome;
        bool news = false;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.outcome_ready.wait(lock, [&] { return shared.outcomes.count(written) != 0 || shared.coded_news; });
            news = shared.coded_news;
        }
        // Groups the workers coded go out as soon as they are whole.
        if (news) write_coded(false);
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            if (shared.outcomes.count(written) == 0) continue;
            outcome = std::move(shared.outcomes.find(written)->second);
            shared.outcomes.erase(written);
            if (shared.coding_failure != kExitOk && failure.code == kExitOk) {
                failure.code = shared.coding_failure;
                failure.reason = std::move(shared.coding_error);
                if (failure.reason.empty()) failure.file = &options.output;
            }
        }
        ++written;
        admitted -= estimates.front();
        estimates.pop_front();
        if (failure.code != kExitOk) continue;  // draining after a failure
        if (outcome.exit_code != kExitOk) {
            failure.code = outcome.exit_code;
            failure.where = std::move(outcome.where);
            failure.reason = std::move(outcome.reason);
            continue;
        }
        const bool analysed = outcome.analysed != nullptr;
        try {
            const PhaseTimer timer(shared.times, kPhaseFinish);
            std::string error;
            if (analysed) seconds.push_back(outcome.analysed_seconds);
            const int code = analysed ? sink.add_analysed(outcome.analysed.release(), outcome.where,
                                                          outcome.analysed_seconds, &error)
                                      : sink.add(outcome.page, &error);
            if (code != kExitOk) {
                failure.code = code;
                failure.reason = std::move(error);
                continue;
            }
            if (analysed && !post_coding()) continue;
            // The last page in: the group it leaves open is decided now, and
            // coded beside the groups before it, not after them.
            if (analysed && input_done && written == submitted) {
                if (const int ended = sink.end_input(&error); ended != kExitOk) {
                    failure.code = ended;
                    failure.reason = std::move(error);
                    continue;
                }
                if (!post_coding()) continue;
            }
        } catch (const std::bad_alloc &) {
            failure.out_of_memory(&options.output);
            continue;
        }
        if (options.verbose) report_page(written, outcome, analysed);
        progress.page_done(written, reader.expected_pages());
    }
    // The pages being coded are done before the document is finished, or
    // let go with it.
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.coding_done.wait(lock, [&] { return shared.coding_left == 0; });
        if (shared.coding_failure != kExitOk && failure.code == kExitOk) {
            failure.code = shared.coding_failure;
            failure.reason = std::move(shared.coding_error);
            failure.file = &options.output;
        }
    }
    if (failure.code == kExitOk) {
        try {
            const PhaseTimer timer(shared.times, kPhaseFinish);
            std::string error;
            PoolWorkers pool(shared);
            const int code = sink.finish(pool, &error);
            if (code != kExitOk) failure.code = code, failure.reason = std::move(error);
        } catch (const std::bad_alloc &) {
            failure.out_of_memory(&options.output);
        }
    }
    close_pool();
    if (failure.code != kExitOk) {
        const size_t removed = sink.abandon();
        progress.end_line();
        failure.print(removed);
        return failure.code;
    }
    progress.summary(written, reader.bytes_read(), sink.bytes_written());
    if (shared.times.on) {
        const auto ms = [&](Phase p) { return static_cast<double>(shared.times.nanoseconds[p]) / 1e6; };
        std::fprintf(messages(), "kalo-jbig2: phases ms: read %.1f decode %.1f analyse %.1f finish %.1f code %.1f\n",
                     ms(kPhaseRead), ms(kPhaseDecode), ms(kPhaseAnalyse), ms(kPhaseFinish), ms(kPhaseCode));
    }
    return kExitOk;
}

}  // namespace kalo_tool
