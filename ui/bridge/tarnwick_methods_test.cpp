#include "core_fixture.h"
#include "method_samples.h"

namespace bridge {
namespace {

using testing::CallKind;
using testing::CoreFixture;

class TarnwickMethods : public CoreFixture
{};

bool sameArgument(const standin_core::RecordedArgument& a, const standin_core::RecordedArgument& b)
{
    return a.name == b.name && a.type == b.type && a.isNull == b.isNull && a.bytes == b.bytes &&
           a.integer == b.integer && a.texts == b.texts && a.integers == b.integers;
}

std::string describe(const standin_core::RecordedArgument& a)
{
    std::string out = a.name + ":" + a.type + "=";
    if (a.isNull) {
        return out + "null";
    }
    out += a.bytes.empty() ? std::to_string(a.integer) : "\"" + a.bytes + "\"";
    for (const auto& t : a.texts) {
        out += " [" + t + "]";
    }
    for (auto n : a.integers) {
        out += " " + std::to_string(n);
    }
    return out;
}

TEST_F(TarnwickMethods, EveryMethodReachesItsSymbolWithItsValuesInNativeOrder)
{
    const auto samples = testing::methodSamples();
    ASSERT_EQ(samples.size(), 289u);
    testing::Subscriptions streams;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.method);
        standin_core::clearCalls();
        sample.call(*api, streams);
        const auto recorded = standin_core::calls();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].symbol, sample.symbol);
        EXPECT_EQ(recorded[0].port.has_value(), sample.kind != CallKind::Sync) << "a port exactly when not sync";
        ASSERT_EQ(recorded[0].arguments.size(), sample.expected.size());
        for (std::size_t i = 0; i < sample.expected.size(); ++i) {
            EXPECT_TRUE(sameArgument(recorded[0].arguments[i], sample.expected[i]))
                << "argument " << i << ": got " << describe(recorded[0].arguments[i]) << ", want "
                << describe(sample.expected[i]);
        }
    }
    settle();
}

} // namespace
} // namespace bridge
