// The worker pool, the present size and the presenter on a headless window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "diagnostics/reporter.h"
#include "display/presenter.h"
#include "display/worker_pool.h"
#include "graphics/layers.h"
#include "platform/headless/backend.h"

namespace qelmar::display {
namespace {

// run(3, 20, f) splits rows 3 to 19 among the workers, and the calling thread takes one slice.
// With 3 workers the 17 rows split at 3 + 17/3 = 8 and 3 + 34/3 = 14, giving 5, 6 and 6 rows.
TEST(WorkerPool, EveryRowOnceInEvenSlicesOnTheWorkersAndTheCaller) {
    for (int workers : {1, 3}) {
        auto pool = WorkerPool::start(workers);
        ASSERT_TRUE(pool);
        std::mutex m;
        std::vector<std::pair<int, int>> slices;
        std::set<std::thread::id> threads;
        std::vector<int> seen(20, 0);
        // Three repeats, so each covered row counts 3. The slices come out the same every time, so
        // sort and unique leave one copy of each.
        for (int repeat = 0; repeat < 3; ++repeat)
            pool->run(3, 20, [&](int first, int end) {
                std::lock_guard lock(m);
                slices.emplace_back(first, end);
                threads.insert(std::this_thread::get_id());
                for (int row = first; row < end; ++row) ++seen[size_t(row)];
            });
        for (int row = 0; row < 20; ++row) EXPECT_EQ(seen[size_t(row)], row < 3 ? 0 : 3) << row;
        // The submitting thread is one of the workers.
        EXPECT_TRUE(threads.count(std::this_thread::get_id()));
        // The thread count equals workers, so the caller counts as one of them.
        EXPECT_EQ(threads.size(), size_t(workers));
        // Worker k takes 3 + k × 17 / n up to 3 + (k + 1) × 17 / n.
        std::sort(slices.begin(), slices.end());
        slices.erase(std::unique(slices.begin(), slices.end()), slices.end());
        if (workers == 1)
            EXPECT_EQ(slices, (std::vector<std::pair<int, int>>{{3, 20}}));
        else
            EXPECT_EQ(slices, (std::vector<std::pair<int, int>>{{3, 8}, {8, 14}, {14, 20}}));
    }
}

class PresentSize : public testing::Test {
  protected:
    // A fixed 1920 × 1080 desktop sets the limit for stretched and fitted sizes.
    PresentSize() : reporter(run) {
        presenter.desktop_width = 1920;
        presenter.desktop_height = 1080;
    }
    std::pair<int, int> fit(Scaling mode, int pw, int ph, int aw, int ah) {
        presenter.scaling = mode;
        presenter.compute_present_size(pw, ph, aw, ah, reporter);
        return {presenter.geometry.present_width, presenter.geometry.present_height};
    }
    RunState run;
    diagnostics::Reporter reporter;
    Presenter presenter;
};

TEST_F(PresentSize, FitCoverStretchAndNone) {
    using P = std::pair<int, int>;
    // Fit scales by the smaller ratio: min(1920/800 = 2.4, 1080/600 = 1.8) = 1.8 gives 1440 ×
    // 1080. Into 1000 × 1000 the ratio is 1.25, giving 1000 × 750.
    EXPECT_EQ(fit(Scaling::Fit, 800, 600, 1920, 1080), P(1440, 1080));
    EXPECT_EQ(fit(Scaling::Fit, 800, 600, 1000, 1000), P(1000, 750));
    // Cover scales by the larger ratio, 2.4, giving 1920 × 1440.
    EXPECT_EQ(fit(Scaling::Cover, 800, 600, 1920, 1080), P(1920, 1440)); // larger than the desktop
    EXPECT_EQ(fit(Scaling::Stretch, 800, 600, 1920, 1080), P(1920, 1080));
    EXPECT_EQ(fit(Scaling::None, 800, 600, 1920, 1080), P(800, 600));
    EXPECT_EQ(fit(Scaling::Stretch, 800, 600, 2000, 1000), P(1920, 1080)); // the desktop's size
    // Maximized-window mode fits whatever the setting.
    presenter.geometry.maximized = true;
    // Fit's 1.8 again, even though Stretch is set.
    EXPECT_EQ(fit(Scaling::Stretch, 800, 600, 1920, 1080), P(1440, 1080));
    // A code of 0 means none of these sizes was reported as an error.
    EXPECT_EQ(reporter.last_code(), 0);
}

// The desktop is widened so that 8193 is not first cut down to it. The width then reaches the
// check, which reports 100010 and sets quit.
TEST_F(PresentSize, AWidthAbove8192IsRefused) {
    presenter.desktop_width = 10000;
    reporter.set_printing(false);
    fit(Scaling::Stretch, 800, 600, 8193, 600);
    EXPECT_EQ(reporter.last_code(), 100010);
    EXPECT_EQ(run.quit, 1);
}

// A presenter for window 0 of a headless back-end, its layer set a 4 × 2 picture.
class Presenting : public testing::Test {
  protected:
    // The group's 8 pixels are stored row by row as 0xFF000010 + y × 4 + x. The window, the
    // present size and the picture are all 4 × 2, so presenting copies pixels one to one.
    Presenting() : reporter(run), backend(platform::open_headless_backend()) {
        layers.create_root(4, 2);
        std::string missing;
        graphics::BufferError error;
        set = layers.create_blank_group("W0", 4, 2, 1, missing, error);
        auto* p = reinterpret_cast<uint32_t*>(graphics::layer_of(*set)->pixels.data());
        for (uint32_t i = 0; i < 8; ++i) p[i] = 0xFF000010 + i;
        window.logical_width = 4;
        window.logical_height = 2;
        window.shown = true;
        platform::WindowParams params;
        params.width = 4;
        params.height = 2;
        window.window = backend->windows->create_window(params);
        presenter.set_present_size(4, 2, reporter);
        show_layer_set(window, set);
    }
    // The surface the window last presented; the test fails if there is none.
    OwnedSurface client() {
        OwnedSurface out;
        EXPECT_TRUE(window.window->last_presented(out));
        return out;
    }
    uint32_t client_pixel(int x, int y) {
        OwnedSurface c = client();
        return c.view().row32(y)[x];
    }
    // Composition would set the display rectangle; the redraw flag says the picture changed.
    void changed() {
        graphics::LayerRecord& root = *graphics::layer_of(*set);
        root.display = {0, 0, 3, 1};
        root.redraw = true;
    }

    RunState run;
    diagnostics::Reporter reporter;
    std::unique_ptr<platform::Backend> backend;
    graphics::Layers layers;
    ObjectNode* set = nullptr;
    GameWindow window;
    Presenter presenter;
};

TEST_F(Presenting, AChangedPictureIsCopiedOneToOne) {
    changed();
    presenter.present_window(window, nullptr);
    EXPECT_TRUE(window.presented);
    // Pixel (3, 1) is 0x10 + 4 + 3 = 0x17.
    EXPECT_EQ(client_pixel(0, 0), 0xFF000010u);
    EXPECT_EQ(client_pixel(3, 1), 0xFF000017u);
    EXPECT_EQ(presented_picture(window).bytes, client().bytes);
}

// After the layer set is removed the first present blacks the window. The marker then drawn
// straight onto the window survives the next present_window, so the black frame is drawn only
// once.
TEST_F(Presenting, AWindowThatLosesItsPictureTurnsBlackOnce) {
    changed();
    presenter.present_window(window, nullptr);
    window.layer_set = nullptr;
    layers.remove(*set, [](ObjectNode&) {});
    presenter.present_window(window, nullptr);
    EXPECT_FALSE(window.presented);
    EXPECT_EQ(client_pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(presented_picture(window).view().row32(0)[0], 0xFF000000u);
    // Nothing more happens until a picture is presented again.
    uint32_t marker = 0x12345678;
    window.window->present(Surface{reinterpret_cast<uint8_t*>(&marker), 1, 1, 4}, 0, 0);
    presenter.present_window(window, nullptr);
    EXPECT_EQ(client_pixel(0, 0), marker);
}

TEST_F(Presenting, AnotherPresentSizeIsScaled) {
    // Without bilinear filtering each source column is simply doubled. Row 1 holds 0x14 to 0x17,
    // so x = 0..7 reads 0x14, 0x14, 0x15, 0x15, and so on.
    presenter.bilinear = false;
    presenter.set_present_size(8, 2, reporter);
    window.window->set_client_size(8, 2);
    changed();
    presenter.present_window(window, nullptr);
    OwnedSurface c = client();
    ASSERT_EQ(c.width, 8);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.view().row32(1)[x], 0xFF000014u + uint32_t(x / 2));
    // The screenshot keeps the logical size.
    EXPECT_EQ(presented_picture(window).width, 4);
}

TEST(TrackLimits, FromAQuarterOfTheShorterSideToTheDesktop) {
    // 200 × 150 is a quarter of 800 × 600. 1440 × 1080 is 800 × 600 scaled by 1.8 to fill the
    // desktop's height.
    TrackLimits limits = track_limits(800, 600, 1920, 1080);
    EXPECT_EQ(limits.min_width, 200);
    EXPECT_EQ(limits.min_height, 150);
    EXPECT_EQ(limits.max_width, 1440);
    EXPECT_EQ(limits.max_height, 1080);
}

} // namespace
} // namespace qelmar::display

namespace qelmar::display {
namespace {

// A pixel counts as black when its colour bits are 0, whatever its alpha. 0x00010000 has red 1 and
// joins the run that starts at x = 1, making it 2 wide; the lone 0xFF808080 at x = 4 is the second
// run.
TEST(WindowShape, RunsOfNonBlackPixelsRowByRow) {
    // One row: black, two colours, black with alpha 0 (still black), one colour at the end.
    std::vector<uint32_t> row = {0xFF000000, 0xFF000001, 0x00010000, 0x00000000, 0xFF808080};
    Surface picture{reinterpret_cast<uint8_t*>(row.data()), 5, 1, 20};
    auto rects = shape_of(picture);
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 2u);
    EXPECT_EQ((*rects)[0].x, 1);
    EXPECT_EQ((*rects)[0].width, 2);
    EXPECT_EQ((*rects)[1].x, 4);
    EXPECT_EQ((*rects)[1].width, 1);
    EXPECT_EQ((*rects)[1].height, 1);
    // An all-black picture is an empty shape; 2000 runs are too many.
    std::vector<uint32_t> black(4, 0xFF000000);
    EXPECT_TRUE(shape_of({reinterpret_cast<uint8_t*>(black.data()), 4, 1, 16})->empty());
    // White and zero pixels alternate, so each white pixel is its own run. 1999 runs still give a
    // shape; 2000 give none.
    for (int runs : {1999, 2000}) {
        std::vector<uint32_t> dots(size_t(runs) * 2);
        for (size_t i = 0; i < dots.size(); i += 2) dots[i] = 0xFFFFFFFF;
        // The stride is the width in pixels times 4 bytes.
        Surface many{reinterpret_cast<uint8_t*>(dots.data()), runs * 2, 1, runs * 8};
        EXPECT_EQ(shape_of(many).has_value(), runs == 1999) << runs;
    }
}

} // namespace
} // namespace qelmar::display
