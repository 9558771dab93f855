// The record layouts are asserted at compile time in the header, for this
// target's pointer width; this checks the same header as C and the sizes the
// library writes into `size` words.
#include <gtest/gtest.h>

#include <vornimp/module_abi.h>

extern "C" int vornimp_abi_c_record_size(void);
extern "C" int vornimp_abi_c_request_size(int command);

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

// Every command number has its request record, the same in C and C++; a
// number that is no command has none.
TEST(ModuleAbi, EveryCommandHasItsRequestSize) {
    const struct {
        int32_t command;
        size_t size;
    } cases[] = {
        {VORN_CMD_CONFIGURATIONS, sizeof(ListRecord)},
        {VORN_CMD_SET_PARAMS, sizeof(ListRecord)},
        {VORN_CMD_CODE_INFOS, sizeof(ListRecord)},
        {VORN_CMD_CODE_DEFINITION, sizeof(CodeDefinitionRecord)},
        {5, 0},
        {VORN_CMD_FETCH_OBJECT, sizeof(KartexObjectRecord)},
        {VORN_CMD_OBJECT_STATUS, sizeof(StatusQueryRecord)},
        {VORN_CMD_CODE_INFOS_EXT, sizeof(ListRecord)},
        {VORN_CMD_EXPORT_PARAMS, sizeof(ExportRecord)},
        {VORN_CMD_LIST_OBJECTS, sizeof(ObjectFilterRecord)},
        {VORN_CMD_DELETIONS, sizeof(DeletionQueryRecord)},
        {VORN_CMD_END_IMPORT, sizeof(ExportRecord)},
        {VORN_CMD_DELETE_EXPORT, sizeof(ExportRecord)},
        {0, 0},
        {14, 0},
        {-1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn_request_size(c.command), static_cast<int32_t>(c.size)) << c.command;
        EXPECT_EQ(vornimp_abi_c_request_size(c.command), static_cast<int>(c.size)) << c.command;
    }
}
