#include "encode_pipeline.h"

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "binarize.h"
#include "exit_codes.h"
#include "image_source.h"

namespace kalo_tool {

namespace {

constexpr uint32_t kDefaultDpi = 300;

struct Task {
    size_t index = 0;
    Image image;
    std::string where;  // the input, and the image of several
};

struct Outcome {
    int exit_code = kExitOk;
    std::string error;
    std::string where;
    EncodedPage page;
};

// Tasks in, outcomes out, under one lock.
struct Shared {
    std::mutex mutex;
    std::condition_variable task_ready, outcome_ready;
    std::deque<Task> tasks;
    std::map<size_t, Outcome> outcomes;
    bool closing = false;
};

void resolution_of(Pix *image, uint32_t forced, uint32_t *x_dpi, uint32_t *y_dpi) {
    if (forced != 0) {
        *x_dpi = *y_dpi = forced;
        return;
    }
    const l_int32 x = pixGetXRes(image), y = pixGetYRes(image);
    *x_dpi = x > 0 ? static_cast<uint32_t>(x) : y > 0 ? static_cast<uint32_t>(y) : kDefaultDpi;
    *y_dpi = y > 0 ? static_cast<uint32_t>(y) : *x_dpi;
}

void work(Shared &shared, const Options &options, PageForm form) {
    PageEncoder encoder;
    while (true) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.task_ready.wait(lock, [&] { return shared.closing || !shared.tasks.empty(); });
            if (shared.tasks.empty()) return;
            task = std::move(shared.tasks.front());
            shared.tasks.pop_front();
        }
        Outcome outcome;
        outcome.where = task.where;
        try {
            Pix *image = task.image.take();
            Pix *page = nullptr;
            if (image != nullptr) {
                resolution_of(image, options.dpi, &outcome.page.x_dpi, &outcome.page.y_dpi);
                if (encoder.ready()) page = binarize(image, {options.threshold, options.adaptive});
                pixDestroy(&image);
            }
            std::string reason;
            if (page == nullptr) {
                outcome.exit_code = kExitEncode;
                outcome.error = task.where + ": out of memory";
            } else if (!encoder.encode(page, options.mode, options.quality, form, &outcome.page, &reason)) {
                outcome.exit_code = kExitEncode;
                outcome.error = task.where + ": " + reason;
            }
            pixDestroy(&page);
        } catch (const std::bad_alloc &) {
            outcome = Outcome{kExitEncode, task.where + ": out of memory", task.where, {}};
        }
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.outcomes.emplace(task.index, std::move(outcome));
        shared.outcome_ready.notify_all();
    }
}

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
                if (!read_input(options_.inputs[next_input_++], &input, error)) return {};
                source_ = std::make_unique<ImageSource>(std::move(input));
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
    // Pages known so far, counting each input not yet read as one.
    size_t expected_pages() const { return known_pages_ + (options_.inputs.size() - next_input_); }

private:
    const Options &options_;
    std::unique_ptr<ImageSource> source_;
    size_t next_input_ = 0;
    size_t known_pages_ = 0;
};

class Progress {
public:
    explicit Progress(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()) {}
    void page_done(size_t done, size_t total) {
        if (!shown_ || total < 2) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr, "\rkalo-jbig2: page %zu of %zu, %.1f pages/s ", done, total,
                     seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
        printed_ = true;
    }
    ~Progress() {
        if (printed_) std::fputc('\n', stderr);
    }

private:
    bool shown_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point start_;
};

void report_page(size_t number, const Outcome &outcome) {
    const EncodedPage &page = outcome.page;
    const double raw = static_cast<double>(page.width) * page.height / 8;
    std::fprintf(stderr, "kalo-jbig2: page %zu (%s): %s, %u x %u pixels, %zu bytes, ratio %.1f\n", number,
                 outcome.where.c_str(), page.mode, page.width, page.height, page.bytes(),
                 page.bytes() != 0 ? raw / static_cast<double>(page.bytes()) : 0.0);
}

}  // namespace

int run_pipeline(const Options &options, PageForm form, PageSink &sink) {
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t workers = options.jobs != 0 ? options.jobs : (cores != 0 ? cores : 1);


    Shared shared;
    std::vector<std::thread> pool;
    // A worker that cannot be started (no memory for its stack) leaves the
    // work to the others; with none, nothing can be encoded.
    try {
        for (size_t k = 0; k < workers; ++k) pool.emplace_back(work, std::ref(shared), std::cref(options), form);
    } catch (const std::system_error &) {
    }
    if (pool.empty()) {
        std::fprintf(stderr, "kalo-jbig2: cannot start a worker thread: out of memory\n");
        return kExitEncode;
    }
    auto close_pool = [&] {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.closing = true;
            shared.tasks.clear();
        }
        shared.task_ready.notify_all();
        for (std::thread &thread : pool) thread.join();
    };

    const size_t in_flight = 2 * pool.size();
    PageReader reader(options);
    Progress progress(!options.quiet && !options.verbose && isatty(STDERR_FILENO));
    int exit_code = kExitOk;
    std::string error;
    size_t submitted = 0, written = 0;
    bool input_done = false;
    while (true) {
        while (exit_code == kExitOk && !input_done && submitted - written < in_flight) {
            Task task;
            std::string reason;
            try {
                task.image = reader.next(&task.where, &reason);
            } catch (const std::bad_alloc &) {
                reason = "out of memory reading the input";
            }
            if (!task.image) {
                input_done = true;
                if (!reason.empty()) exit_code = kExitInput, error = reason;
                break;
            }
            task.index = submitted++;
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.tasks.push_back(std::move(task));
            }
            shared.task_ready.notify_one();
        }
        if (written == submitted) break;
        Outcome outcome;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.outcome_ready.wait(lock, [&] { return shared.outcomes.count(written) != 0; });
            outcome = std::move(shared.outcomes.at(written));
            shared.outcomes.erase(written);
        }
        ++written;
        if (exit_code != kExitOk) continue;  // draining after a failure
        if (outcome.exit_code != kExitOk) {
            exit_code = outcome.exit_code, error = outcome.error;
            continue;
        }
        if (!sink.add(outcome.page, &error)) {
            exit_code = kExitOutput;
            continue;
        }
        if (options.verbose) report_page(written, outcome);
        progress.page_done(written, reader.expected_pages());
    }
    close_pool();
    if (exit_code == kExitOk && !sink.finish(&error)) exit_code = kExitOutput;
    if (exit_code != kExitOk) {
        sink.abandon();
        std::fprintf(stderr, "kalo-jbig2: %s\n", error.c_str());
    }
    return exit_code;
}

}  // namespace kalo_tool
