// The record layouts are asserted at compile time in the header, for this
// target's pointer width; this checks the same header as C and the sizes the
// library writes into `size` words.
#include <gtest/gtest.h>

#include <vornimp/module_abi.h>

extern "C" int vornimp_abi_c_record_size(void);

TEST(ModuleAbi, CAndCppAgree) {
    EXPECT_EQ(vornimp_abi_c_record_size(), static_cast<int>(sizeof(KartexObjectRecord)));
}

TEST(ModuleAbi, ThirtyTwoBitSizesAreTheDocumentedOnes) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "64-bit target: widened sizes are asserted in the header";
    EXPECT_EQ(sizeof(ListRecord), 12u);
    EXPECT_EQ(sizeof(CodeDefinitionRecord), 60u);
    EXPECT_EQ(sizeof(StatusQueryRecord), 20u);
    EXPECT_EQ(sizeof(DeletionQueryRecord), 28u);
    EXPECT_EQ(sizeof(ObjectFilterRecord), 65u);
    EXPECT_EQ(sizeof(EdgeRecord), 105u);
    EXPECT_EQ(sizeof(HatchRecord), 108u);
    EXPECT_EQ(sizeof(TextRecord), 269u);
    EXPECT_EQ(sizeof(KartexObjectRecord), 152u);
}
