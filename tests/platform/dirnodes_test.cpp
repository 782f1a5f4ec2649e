// The directory nodes' indexes by host name and by DOS name: a node made
// (and named) while nothing is looked up, as a scan makes them, is found by
// both as soon as it is asked for, however the look-ups, new nodes and new
// names come between, and after the names were put away and brought back.
#include "platform/dosfs/dirnodes.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/statedata.h"
#include "platform/dosfs/statestore.h"
#include "platform/host/exitchain.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Made {
    uint32_t Node;
    uint32_t Parent;
    std::string Host;
    uint64_t Code;  // 0: none given
};

class DirNodesTest : public ::testing::Test {
protected:
    TempDirForScratch Temp;  // the names are put away there
    std::vector<Made> Nodes;
    uint64_t NextCode = 1;
    void SetUp() override { ResetDriveMap(); }
    void TearDown() override {
        LetProgramEnd();
        ResetDriveMap();
    }
    // `count` nodes below the ones made so far (a tree four wide), each
    // given a code when `coded`, none looked up.
    void Make(size_t count, bool coded) {
        for (size_t i = 0; i < count; i++) {
            uint32_t parent = Nodes.size() < 4 ? 0 : Nodes[(Nodes.size() - 4) / 4].Node;
            std::string host = "dir " + std::to_string(Nodes.size());
            uint32_t node = AddChildDir(parent, host);
            uint64_t code = coded ? NextCode++ : 0;
            if (code) SetDirCode(node, code);
            Nodes.push_back(Made{node, parent, host, code});
        }
    }
    // Every node made is found by its name and by its code, and no look-up
    // made a node.
    void ExpectAllFound() {
        size_t before = StateInPlace().Dirs.size();
        for (const Made& m : Nodes) {
            ASSERT_EQ(ChildDir(m.Parent, m.Host), m.Node) << m.Host;
            ASSERT_EQ(ChildByCode(m.Parent, m.Code), m.Code ? m.Node : NoDir) << m.Host;
        }
        EXPECT_EQ(StateInPlace().Dirs.size(), before);
        EXPECT_EQ(ChildByCode(0, NextCode + 100), NoDir);
    }
};

TEST_F(DirNodesTest, NodesMadeWithoutLookUpsAreFoundByNameAndByCode) {
    // Past several doublings of both indexes before the first look-up.
    Make(5000, true);
    ExpectAllFound();
    // Then made and looked up by turns, some with no code at first.
    for (int round = 0; round < 6; round++) {
        Make(700, round % 2 == 0);
        ASSERT_EQ(ChildDir(Nodes.back().Parent, Nodes.back().Host), Nodes.back().Node);
    }
    // A code given to a node already placed, and a node named anew.
    for (Made& m : Nodes) {
        if (m.Code) continue;
        m.Code = NextCode++;
        SetDirCode(m.Node, m.Code);
    }
    Nodes[10].Code = NextCode++;
    SetDirCode(Nodes[10].Node, Nodes[10].Code);
    ExpectAllFound();
}

TEST_F(DirNodesTest, NodesNotYetPlacedComeBackFromTheStore) {
    Make(3000, true);
    ASSERT_EQ(ChildDir(Nodes[5].Parent, Nodes[5].Host), Nodes[5].Node);
    Make(3000, true);  // not placed when the names go away
    ASSERT_TRUE(PutDosNamesAway());
    BringDosNamesBack();
    ExpectAllFound();
}

}  // namespace
