// The number model without any window: wrap and clamp, steps around a
// centre, positions, the bound-control list and text parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/NumMngr.h"
#include "platform/uiText.h"
#include "support/RecordingUiServices.h"

namespace {

// A bound control that logs its refreshes.
struct Probe : TNumAssociate {
    std::vector<std::string>* log;
    std::string name;
    // Set by bind and cleared by AssociateDetached, so the destructor calls Remove only while the
    // model is still alive. Either side may be destroyed first.
    TNumMngr* model = nullptr;
    Probe(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    ~Probe() {
        if (model) model->Remove(this); // as every bound control leaves its model
    }
    void bind(TNumMngr& m) {
        model = &m;
        m.Add(this);
    }
    void UpdateValues() override { log->push_back(name); }
    void AssociateDetached(TNumMngr* m) override {
        if (m == model) model = nullptr;
        log->push_back(name + " detached");
    }
};

// Each test gets a new model with the default range 0 to 255. Its handler counts the value events
// and checks that the model passes itself as the sender.
struct Model : ::testing::Test {
    TNumMngr m;
    int changes = 0;
    void SetUp() override {
        m.OnChange = [this](TNumMngr& sender) {
            EXPECT_EQ(&sender, &m);
            ++changes;
        };
    }
};

TEST_F(Model, ClampsAndIgnoresTheSameValue) {
    EXPECT_EQ(m.SetNumber(nullptr, 300), 255);
    EXPECT_EQ(m.SetNumber(nullptr, -3), 0);
    EXPECT_EQ(changes, 2);
    m.setValue(0);
    EXPECT_EQ(changes, 2) << "writing the stored value fires nothing";
    EXPECT_TRUE(m.IsValueMin());
    EXPECT_FALSE(m.IsValueMax());
    EXPECT_FALSE(m.IsSigned());
}

TEST_F(Model, WrapsModuloTheRange) {
    // The value range has to be widened first: SetWraps cuts the wrap range to it, so with the
    // default maximum 360 would become 255.
    m.setValueMin(-999);
    m.setValueMax(999);
    ASSERT_TRUE(m.SetWraps(true, 0, 360));
    // Whole turns are added or taken off: 370 - 360 = 10, and -999 + 3 * 360 = 81. The upper end
    // 360 folds onto 0, and fractions survive.
    const struct {
        float in, out;
    } cases[] = {{370, 10}, {-10, 350}, {360, 0}, {720, 0}, {-999, 81}, {45.5f, 45.5f}};
    for (auto c : cases) {
        m.setValue(c.in == 0 ? 1 : 0.25f); // a different value, so the write is not skipped
        EXPECT_EQ(m.SetNumber(nullptr, c.in), c.out) << c.in;
    }
    ASSERT_TRUE(m.SetWraps(true, -180, 180));
    // With a negative lower end, 180 stays at the upper end instead of folding to -180; only
    // values beyond it wrap, as 190 - 360 = -170.
    EXPECT_EQ(m.SetNumber(nullptr, 180), 180);
    EXPECT_EQ(m.SetNumber(nullptr, 190), -170);
    EXPECT_EQ(m.SetNumber(nullptr, -190), 170);
}

TEST_F(Model, WrapRangeIsCutToTheValueRangeAndRefusedWhenInverted) {
    // A refused range leaves wrapping off, while one that merely sticks out is accepted and
    // trimmed to 0 to 255.
    EXPECT_FALSE(m.SetWraps(true, 10, 5));
    EXPECT_FALSE(m.WrapAround());
    EXPECT_TRUE(m.SetWraps(true, -50, 500));
    EXPECT_EQ(m.WrapMin(), 0);
    EXPECT_EQ(m.WrapMax(), 255);
    EXPECT_TRUE(m.WrapAround());
    // A wrap range of one point holds that point instead of dividing by zero.
    EXPECT_TRUE(m.SetWraps(true, 7, 7));
    EXPECT_EQ(m.SetNumber(nullptr, 100), 7);
}

TEST_F(Model, StepsAroundTheCentre) {
    m.setValueMin(-100);
    m.UseCenter = true;
    m.setValueCenter(20);
    // AmountHigh applies above the centre and AmountLow below it; at the centre itself the
    // direction decides. A big step is ten times as large. From 20, big up gives 20 + 10 * 5 = 70
    // and big down 20 - 10 * 1 = 10. From 21, a step down still uses 5 and crosses to 16. Results
    // are clamped, so -95 - 10 ends at -100.
    m.AmountHigh = 5;
    m.AmountLow = 1;
    const struct {
        bool up, big;
        float from, to;
    } cases[] = {{true, false, 20, 25},   {false, false, 20, 19},  {true, true, 20, 70},
                 {false, true, 20, 10},   {true, false, 19, 20},   {false, false, 21, 16},
                 {true, false, 250, 255}, {false, true, -95, -100}};
    for (auto c : cases) {
        m.setValue(c.from);
        if (c.up)
            m.Increment(nullptr, c.big);
        else
            m.Decrement(nullptr, c.big);
        EXPECT_EQ(m.Value(), c.to) << c.from << (c.up ? " up" : " down") << (c.big ? " big" : "");
    }
    // Without a centre, Amount serves both directions: 10 + 10 * 2 = 30.
    m.UseCenter = false;
    m.Amount = 2;
    m.setValue(10);
    m.Increment(nullptr, true);
    EXPECT_EQ(m.Value(), 30);
}

TEST_F(Model, PositionsWithAndWithoutCentre) {
    ASSERT_TRUE(m.SetValues(0, 0, 200));
    m.UseCenter = true;
    m.setValueCenter(50);
    // The centre takes position 0.5 and each side is scaled on its own: 125 lies halfway between
    // 50 and 200, hence 0.5 + 0.5 * 75 / 150 = 0.75.
    const struct {
        float value, position;
    } cases[] = {{25, 0.25f}, {50, 0.5f}, {125, 0.75f}, {0, 0}, {200, 1}};
    for (auto c : cases) {
        m.setValue(c.value);
        EXPECT_FLOAT_EQ(m.Position(), c.position) << c.value;
        // Moves off the value so that setPosition has to bring it back; at 200 the clamp undoes
        // this move.
        m.setValue(c.value + 1);
        m.setPosition(c.position);
        EXPECT_FLOAT_EQ(m.Value(), c.value) << c.position;
    }
    m.UseCenter = false;
    m.setPosition(0.75f);
    EXPECT_EQ(m.Value(), 150);
    // With a wrap range the position runs over it.
    m.setValueMin(-999);
    m.setValueMax(999);
    ASSERT_TRUE(m.SetWraps(true, 0, 360));
    m.setValue(90);
    // 90 / 360, not the share of the range from -999 to 999.
    EXPECT_FLOAT_EQ(m.Position(), 0.25f);
}

TEST_F(Model, SettersKeepTheBoundsInOrder) {
    m.setValue(100);
    changes = 0;
    // Raising the minimum carries the value and the wrap minimum along, with a single event.
    m.setValueMin(150);
    EXPECT_EQ(m.Value(), 150);
    EXPECT_EQ(m.WrapMin(), 150);
    EXPECT_EQ(changes, 1);
    m.setValueMax(120); // below the minimum: both come down
    EXPECT_EQ(m.ValueMin(), 120);
    EXPECT_EQ(m.WrapMax(), 120);
    EXPECT_EQ(m.Value(), 120);
    // The single wrap setters widen the value range to fit, whereas SetWraps trims the wrap range.
    m.setWrapMin(50);
    EXPECT_EQ(m.ValueMin(), 50);
    m.setWrapMax(400);
    EXPECT_EQ(m.ValueMax(), 400);
    m.setValueDefault(1000);
    EXPECT_EQ(m.ValueDefault(), 400);
    m.setValueCenter(-5);
    EXPECT_EQ(m.ValueCenter(), 50);
    changes = 0;
    // Reset writes the default, which was clamped from 1000 to 400; the value was still 120, so
    // one event fires.
    m.Reset();
    EXPECT_EQ(m.Value(), 400);
    EXPECT_EQ(changes, 1);
    // Loading stores raw values.
    m.setLoading(true);
    // While loading, a minimum above the maximum does not drag the maximum up, and the default
    // below is not clamped.
    m.setValueMin(500);
    EXPECT_EQ(m.ValueMax(), 400);
    m.setValueDefault(-7);
    EXPECT_EQ(m.ValueDefault(), -7);
    m.setLoading(false);
}

TEST_F(Model, SetValuesRefusesAnInvertedRangeAndAlwaysNotifies) {
    m.setValue(10);
    changes = 0;
    // A refused call changes neither bound and fires nothing.
    EXPECT_FALSE(m.SetValues(5, 20, 10));
    EXPECT_EQ(m.ValueMin(), 0);
    EXPECT_EQ(m.ValueMax(), 255);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(m.SetValues(10, 0, 50));
    EXPECT_EQ(changes, 1) << "the same value still fires OnChange";
    EXPECT_TRUE(m.SetValues(80, 0, 50));
    EXPECT_EQ(m.Value(), 50);
    EXPECT_EQ(changes, 2);
}

TEST_F(Model, RefreshesBoundControlsButTheSender) {
    // Declared before the probes so that it outlives them; they write through a pointer to it.
    std::vector<std::string> log;
    Probe a(&log, "a"), b(&log, "b"), c(&log, "c");
    EXPECT_EQ(m.Add(nullptr), -1);
    a.bind(m);
    b.bind(m);
    EXPECT_EQ(m.Add(&c), 2);
    // Add was called directly to see its index, so the back pointer is set by hand for the
    // destructor.
    c.model = &m;
    // The order goes from a, b, c to b, c, a, which the refresh order and the index returned by
    // Remove below rely on.
    EXPECT_EQ(m.Add(&a), 2) << "a control bound again moves to the end";
    m.SetNumber(&b, 9);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
    log.clear();
    m.SetNumber(&b, 9);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(m.Remove(&c), 1);
    EXPECT_EQ(m.Remove(&c), -1);
    m.setWrapAround(true); // no value change, still a refresh and no event
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST(ModelLifetime, DestroyingTheModelDetachesItsControls) {
    std::vector<std::string> log;
    Probe a(&log, "a");
    {
        // The inner scope destroys the model before the probe, whose destructor must then find a
        // null model.
        TNumMngr m;
        a.bind(m);
    }
    EXPECT_EQ(a.model, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a detached"}));
}

TEST(NumberText, KeepsOnlyNumberCharacters) {
    // Later decimal points are dropped, so "12.5.3" reads as 12.53. A minus counts only before the
    // first digit, even after dropped letters, and only if signs are allowed.
    const struct {
        const char* text;
        bool allowSign;
        bool ok;
        float value;
    } cases[] = {
        {"12.5.3", true, true, 12.53f}, {"x-5", true, true, -5},   {"x-5", false, true, 5},
        {"--5", true, true, -5},        {"5-", true, true, 5},     {"", true, false, 0},
        {"-", true, false, 0},          {".", true, false, 0},     {" 42 %", false, true, 42},
        {"abc", true, false, 0},        {".5", false, true, 0.5f}, {"7.", false, true, 7},
    };
    for (auto c : cases) {
        // A marker value: failed parsing must leave the output at 99.
        float v = 99;
        EXPECT_EQ(StrToNumber(v, c.text, c.allowSign, '.'), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    float v = 0;
    EXPECT_TRUE(StrToNumber(v, "3,25.1", false, ','));
    EXPECT_FLOAT_EQ(v, 3.251f);
}

TEST(NumberText, UnconvertibleTextShowsTheErrorAndKeepsTheValue) {
    RecordingUiServices ui;
    // The services are global, so the previous ones are put back before the local recorder goes
    // out of scope.
    IUiServices* prev = setUiServices(&ui);
    float v = 4;
    // Both characters pass the filter but no digit follows, so the conversion itself fails.
    EXPECT_FALSE(StrToNumber(v, "-.", true, '.'));
    EXPECT_EQ(v, 4);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], uiText(txNotANumber, "-."));
    setUiServices(prev);

    TNumMngr m;
    m.setValue(10);
    // Text without a number leaves the model's value, which SetString then returns.
    EXPECT_EQ(m.SetString(nullptr, "ab"), 10);
    EXPECT_EQ(m.SetString(nullptr, "1e5"), 15) << "letters are dropped, not read as an exponent";
}

TEST(NumberText, FormatsThroughOneFloatConversion) {
    EXPECT_EQ(formatNumber("%1.0f", 12.0f), "12");
    // 12.25 is exact in binary, so the tie rounds to the even digit, 12.2. An escaped percent sign
    // does not count as a second conversion.
    EXPECT_EQ(formatNumber("%1.1f%%", 12.25f), "12.2%");
    EXPECT_EQ(formatNumber("x=%5.2f", 1.5f), "x= 1.50");
    // Anything else could read arguments that are not there.
    EXPECT_EQ(formatNumber("%s", 3.0f), "3");
    EXPECT_EQ(formatNumber("%f %f", 3.0f), "3");
    EXPECT_EQ(formatNumber("%999f", 3.0f), "3");
    EXPECT_EQ(formatNumber("plain", 3.0f), "3");
}

} // namespace
