// The best-first search over a small graph of positions of the test's own: the cheapest path,
// the pool's count through every ending, duplicates and improvements, a node reached again cheaper
// still leading on to the nodes reached from it, a pool too small for the successors, and the
// order in which nodes of equal cost leave the open heap.
#include "modules/looper/chords/SegmentSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace segment_search_test
{
struct Graph;
struct Position;
using Search = SegmentSearch<Position, Graph>;

// Edges with their costs, an estimate per position and the order positions were expanded in.
struct Graph
{
    std::map<int, std::vector<std::pair<int, float>>> edges;
    std::map<int, float> estimate;
    std::vector<int> expanded;

    float Cost(int from, int to) const
    {
        for (const auto& [next, cost] : edges.at(from))
            if (next == to)
                return cost;
        return 1e9f;
    }
};

struct Position
{
    int at = -1;

    float GoalEstimate(const Position&, const Search& search) const
    {
        const auto found = search.GetContext()->estimate.find(at);
        return found != search.GetContext()->estimate.end() ? found->second : 0.0f;
    }
    bool IsGoal(const Position& goal, const Search&) const { return at == goal.at; }
    bool IsSameState(const Position& other) const { return at == other.at; }
    float StepCost(const Position& next, const Search& search) const { return search.GetContext()->Cost(at, next.at); }
    void AddSuccessors(Search& search) const
    {
        Graph& graph = *search.GetContext();
        graph.expanded.push_back(at);
        const auto found = graph.edges.find(at);
        if (found == graph.edges.end())
            return;
        for (const auto& [next, cost] : found->second)
            if (auto* node = search.AllocateNode())
            {
                node->state.at = next;
                search.AddSuccessor(node);
            }
    }
};

uint32_t RunToEnd(Search& search, int start, int goal)
{
    search.Start({ start }, { goal });
    uint32_t state = kSearching;
    for (int i = 0; i < 1000 && state == kSearching; ++i)
        state = search.Step();
    return state;
}

// Positions from the start node along the child links to the goal node.
std::vector<int> Path(const Search& search)
{
    std::vector<int> path;
    for (auto* n = search.StartNode(); n != nullptr; n = n->child)
    {
        path.push_back(n->state.at);
        if (n == search.GoalNode())
            break;
    }
    return path;
}
} // namespace segment_search_test

using namespace segment_search_test;

TEST(SegmentSearch, FindsTheCheapestSplitAndGivesEveryNodeBack)
{
    // Six items split into segments; a segment of two items costs 1, of one or three 2, longer 5.
    Graph graph;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b <= 6; ++b)
            graph.edges[a].push_back({ b, b - a == 2 ? 1.0f : b - a == 1 || b - a == 3 ? 2.0f : 5.0f });
    Search search(&graph);
    ASSERT_EQ(RunToEnd(search, 0, 6), kSearchSucceeded);
    EXPECT_EQ(Path(search), (std::vector<int> { 0, 2, 4, 6 }));
    EXPECT_EQ(search.GoalNode()->parent->state.at, 4);
    EXPECT_EQ(search.GoalNode()->parent->g, 2.0f);
    EXPECT_EQ(search.AllocatedNodeCount(), 4); // the path's nodes, the goal node in place of the last
    EXPECT_TRUE(search.OpenList().empty());
    EXPECT_TRUE(search.ClosedList().empty());
    search.FreeSolution();
    EXPECT_EQ(search.AllocatedNodeCount(), 0);
}

TEST(SegmentSearch, AStartAtTheGoalAndADeadEndEndAtOnce)
{
    Graph graph;
    Search atGoal(&graph);
    atGoal.Start({ 3 }, { 3 });
    EXPECT_EQ(atGoal.AllocatedNodeCount(), 2);
    EXPECT_EQ(atGoal.Step(), kSearchSucceeded);
    EXPECT_EQ(atGoal.StartNode()->child, nullptr);
    EXPECT_TRUE(graph.expanded.empty());
    EXPECT_EQ(atGoal.Step(), kSearchSucceeded);
    atGoal.FreeSolution();
    EXPECT_EQ(atGoal.AllocatedNodeCount(), 0);

    Search deadEnd(&graph);
    deadEnd.Start({ 1 }, { 2 });
    EXPECT_EQ(deadEnd.Step(), kSearching);
    EXPECT_EQ(deadEnd.ClosedList().size(), 1u);
    EXPECT_EQ(deadEnd.Step(), kSearchFailed);
    EXPECT_EQ(deadEnd.AllocatedNodeCount(), 0);
    EXPECT_EQ(deadEnd.Step(), kSearchFailed);
    EXPECT_EQ(deadEnd.AllocatedNodeCount(), 0);
    EXPECT_EQ(graph.expanded, (std::vector<int> { 1 }));

    Search never(&graph);
    EXPECT_EQ(never.Step(), kSearchFailed);
}

TEST(SegmentSearch, AnOpenDuplicateOfEqualCostIsDroppedAndAClosedNodeIsImproved)
{
    // Two ways of equal cost to 3: the first one found stays.
    Graph diamond;
    diamond.edges = { { 0, { { 1, 1.0f }, { 2, 1.0f } } }, { 1, { { 3, 1.0f } } }, { 2, { { 3, 1.0f } } } };
    Search equal(&diamond);
    equal.Start({ 0 }, { 4 });
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(equal.Step(), kSearching);
    EXPECT_EQ(diamond.expanded, (std::vector<int> { 0, 1, 2 }));
    ASSERT_EQ(equal.OpenList().size(), 1u);
    EXPECT_EQ(equal.OpenList()[0]->parent->state.at, 1);
    EXPECT_EQ(equal.AllocatedNodeCount(), 5); // start, goal, 1, 2 and one node for 3
    EXPECT_EQ(equal.Step(), kSearching);
    EXPECT_EQ(equal.Step(), kSearchFailed);
    EXPECT_EQ(equal.AllocatedNodeCount(), 0);

    // 2 looks far from the goal, so 1 is expanded first over its dearer edge; 2 then reaches
    // the closed 1 cheaper, which is taken out and searched again, and its way to 3 replaces
    // the open one.
    Graph detour;
    detour.edges = { { 0, { { 1, 5.0f }, { 2, 1.0f } } }, { 2, { { 1, 1.0f } } }, { 1, { { 3, 10.0f } } } };
    detour.estimate = { { 2, 10.0f } };
    Search improved(&detour);
    ASSERT_EQ(RunToEnd(improved, 0, 3), kSearchSucceeded);
    EXPECT_EQ(detour.expanded, (std::vector<int> { 0, 1, 2, 1 }));
    EXPECT_EQ(Path(improved), (std::vector<int> { 0, 2, 1, 3 }));
    EXPECT_EQ(improved.GoalNode()->parent->g, 2.0f);
    improved.FreeSolution();
    EXPECT_EQ(improved.AllocatedNodeCount(), 0);
}

TEST(SegmentSearch, NodesReachedFromANodeReachedAgainCheaperStillLeadBackThroughIt)
{
    // 1 is expanded over its dear edge, then reached through 2 for less; past 1 the costs are so
    // large that both ways to 4 round to one float, so 4 keeps the parent it had and the goal is
    // reached through it. Its parent must still be a node of 1: handing that node out again (to
    // 1's successor 5, a dead end) made the path run 0 2 1 5 4 9, over an edge no graph holds.
    Graph graph;
    graph.edges = { { 0, { { 1, 2.0f }, { 2, 0.5f } } }, { 2, { { 1, 0.5f } } },
        { 1, { { 5, 1.0f }, { 4, 1e8f } } }, { 4, { { 9, 1.0f } } } };
    graph.estimate = { { 2, 10.0f }, { 5, 1e9f } };
    Search search(&graph);
    ASSERT_EQ(RunToEnd(search, 0, 9), kSearchSucceeded);
    EXPECT_EQ(graph.expanded, (std::vector<int> { 0, 1, 2, 1, 4 }));
    EXPECT_EQ(Path(search), (std::vector<int> { 0, 2, 1, 4, 9 }));
    search.FreeSolution();
    EXPECT_EQ(search.AllocatedNodeCount(), 0);
}

TEST(SegmentSearch, APoolOfThreeNodesSkipsSuccessorsAndStillEnds)
{
    Graph graph;
    graph.edges = { { 0, { { 1, 1.0f }, { 2, 1.0f } } }, { 1, { { 3, 1.0f } } }, { 2, { { 3, 1.0f } } } };
    Search search(&graph, 3);
    EXPECT_EQ(RunToEnd(search, 0, 3), kSearchFailed);
    EXPECT_EQ(graph.expanded, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(search.AllocatedNodeCount(), 0);

    Search tooSmall(&graph, 1);
    tooSmall.Start({ 0 }, { 3 });
    EXPECT_EQ(tooSmall.Step(), kSearchFailed);
    EXPECT_EQ(tooSmall.AllocatedNodeCount(), 0);
}

TEST(SegmentSearch, NodesOfEqualCostLeaveTheHeapInTheOrderOfItsMoves)
{
    // Six successors of f 2 1 2 1 2 2, none leading on: pushed in that order, the heap's moves
    // (the right child on a tie) hand them out as 2 4 3 6 5 1.
    Graph plain;
    plain.edges[0] = { { 1, 2.0f }, { 2, 1.0f }, { 3, 2.0f }, { 4, 1.0f }, { 5, 2.0f }, { 6, 2.0f } };
    Search search(&plain);
    EXPECT_EQ(RunToEnd(search, 0, 9), kSearchFailed);
    EXPECT_EQ(plain.expanded, (std::vector<int> { 0, 2, 4, 3, 6, 5, 1 }));

    // The same, but 2 reaches 5 cheaper: 5's node takes the new cost (f 1.5) in its own slot and
    // rises while its parent's f is greater, which gives 4 5 3 1 6 after 2.
    Graph cheaper = plain;
    cheaper.expanded.clear();
    cheaper.edges[2] = { { 5, 0.5f } };
    Search again(&cheaper);
    EXPECT_EQ(RunToEnd(again, 0, 9), kSearchFailed);
    EXPECT_EQ(cheaper.expanded, (std::vector<int> { 0, 2, 4, 5, 3, 1, 6 }));
    EXPECT_EQ(again.AllocatedNodeCount(), 0);
}
