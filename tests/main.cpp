// Test runner: SDL's dummy drivers by default, and fresh seams for every test.
#include "Seams.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

class ResetSeams : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        seams::Reset();
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ResetSeams);
    return RUN_ALL_TESTS();
}
