#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Best-first (A*) search over consecutive segments. The state type supplies, as members:
//   float GoalEstimate(const State& goal, const Search& search) const;
//   bool IsGoal(const State& goal, const Search& search) const;
//   bool IsSameState(const State& other) const;
//   float StepCost(const State& successor, const Search& search) const;
//   void AddSuccessors(Search& search) const;  // AllocateNode, fill its state, AddSuccessor
// where Search is SegmentSearch<State, Context>; what the states read (a track) they reach
// through the search's context, so that searches on two threads share nothing. A state that
// also has `Key() const` (an ordered value, equal exactly when IsSameState holds) is looked up
// by it instead of by walking the open and closed lists: long tracks make many nodes.
// A state reached again more cheaply keeps its node (its cost and parent updated, a closed one
// opened again), so that nodes reached from it still name a node of that state as their parent.

template <typename State>
struct SegmentSearchNode
{
    SegmentSearchNode* parent = nullptr;
    SegmentSearchNode* child = nullptr; // next node of the solution path
    float g = 0.0f;
    float h = 0.0f;
    float f = 0.0f;
    State state {};
    size_t slot = 0; // place in the open heap or the closed list, whichever holds the node
    SegmentSearchNode* previous = nullptr; // links of the pool's free or used list
    SegmentSearchNode* next = nullptr;
};

namespace segment_search_detail
{
template <typename State, typename = void>
struct HasKey : std::false_type
{
};
template <typename State>
struct HasKey<State, std::void_t<decltype(std::declval<const State&>().Key())>> : std::true_type
{
};

// The nodes of one list by state: walked in list order without a key, else by key. Each state
// stands at most once in the open and closed lists together.
template <typename State, typename Node, bool = HasKey<State>::value>
struct StateIndex
{
    Node* Find(const std::vector<Node*>& list, const State& state) const
    {
        for (Node* n : list)
            if (n->state.IsSameState(state))
                return n;
        return nullptr;
    }
    void Add(Node*) {}
    void Remove(Node*) {}
    void Clear() {}
};

template <typename State, typename Node>
struct StateIndex<State, Node, true>
{
    std::map<decltype(std::declval<const State&>().Key()), Node*> nodes;

    Node* Find(const std::vector<Node*>&, const State& state) const
    {
        const auto found = nodes.find(state.Key());
        return found != nodes.end() ? found->second : nullptr;
    }
    void Add(Node* n) { nodes[n->state.Key()] = n; }
    void Remove(Node* n) { nodes.erase(n->state.Key()); }
    void Clear() { nodes.clear(); }
};
} // namespace segment_search_detail

enum SegmentSearchState : uint32_t
{
    kSearchNotStarted = 0,
    kSearching = 1,
    kSearchSucceeded = 2,
    kSearchFailed = 3,
};

template <typename State, typename Context = const void>
class SegmentSearch
{
public:
    using Node = SegmentSearchNode<State>;
    static constexpr int kDefaultCapacity = 100000;

    explicit SegmentSearch(Context* context = nullptr, int capacity = kDefaultCapacity)
        : context_(context), capacity_(capacity < 0 ? 0 : capacity)
    {
    }
    SegmentSearch(const SegmentSearch&) = delete;
    SegmentSearch& operator=(const SegmentSearch&) = delete;

    Context* GetContext() const noexcept { return context_; }

    void Start(const State& start, const State& goal)
    {
        start_ = AllocateNode();
        goal_ = AllocateNode();
        if (start_ == nullptr || goal_ == nullptr)
        {
            FreeNode(start_);
            FreeNode(goal_);
            start_ = goal_ = nullptr;
            searchState_ = kSearchFailed;
            return;
        }
        start_->state = start;
        goal_->state = goal;
        searchState_ = kSearching;
        start_->g = 0.0f;
        start_->h = start_->state.GoalEstimate(goal_->state, *this);
        start_->f = start_->g + start_->h;
        Push(start_);
    }

    uint32_t Step()
    {
        if (searchState_ == kSearchSucceeded || searchState_ == kSearchFailed)
            return searchState_;
        if (open_.empty())
        {
            FreeAll();
            searchState_ = kSearchFailed;
            return searchState_;
        }
        Node* n = Pop();
        if (n->state.IsGoal(goal_->state, *this))
        {
            goal_->parent = n->parent;
            if (!n->state.IsSameState(start_->state))
            {
                FreeNode(n);
                for (Node* walked = goal_; walked != start_ && walked->parent != nullptr; walked = walked->parent)
                    walked->parent->child = walked;
            }
            FreeUnused();
            searchState_ = kSearchSucceeded;
            return searchState_;
        }
        successors_.clear();
        n->state.AddSuccessors(*this);
        for (Node* s : successors_)
            Consider(n, s);
        AddClosed(n);
        return searchState_;
    }

    // For the state's successor operation: a cleared node, or none when the pool is empty.
    Node* AllocateNode()
    {
        Node* node = freeHead_;
        if (node != nullptr)
            freeHead_ = node->next;
        else if (carved_ < capacity_)
            node = Carve();
        if (node == nullptr)
            return nullptr;
        node->parent = node->child = nullptr;
        node->g = node->h = node->f = 0.0f;
        node->state = State {};
        node->previous = nullptr;
        node->next = usedHead_;
        if (usedHead_ != nullptr)
            usedHead_->previous = node;
        usedHead_ = node;
        ++allocated_;
        return node;
    }
    void AddSuccessor(Node* node) { successors_.push_back(node); }

    void FreeNode(Node* node) noexcept
    {
        if (node == nullptr)
            return;
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            usedHead_ = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        node->previous = nullptr;
        node->next = freeHead_;
        freeHead_ = node;
        --allocated_;
    }

    void FreeSolution() noexcept
    {
        if (start_ == nullptr)
            return;
        if (start_->child != nullptr)
        {
            for (Node* n = start_; n != nullptr && n != goal_;)
            {
                Node* next = n->child;
                FreeNode(n);
                n = next;
            }
            FreeNode(goal_);
        }
        else
        {
            FreeNode(start_);
            FreeNode(goal_);
        }
        start_ = goal_ = nullptr;
    }

    void FreeAll() noexcept
    {
        for (Node* n : open_)
            FreeNode(n);
        for (Node* n : closed_)
            FreeNode(n);
        open_.clear();
        closed_.clear();
        openIndex_.Clear();
        closedIndex_.Clear();
        FreeNode(goal_);
        goal_ = nullptr;
    }

    void FreeUnused() noexcept
    {
        for (Node* n : open_)
            if (n->child == nullptr)
                FreeNode(n);
        for (Node* n : closed_)
            if (n->child == nullptr)
                FreeNode(n);
        open_.clear();
        closed_.clear();
        openIndex_.Clear();
        closedIndex_.Clear();
    }

    uint32_t GetSearchState() const noexcept { return searchState_; }
    int AllocatedNodeCount() const noexcept { return allocated_; }
    Node* StartNode() const noexcept { return start_; }
    Node* GoalNode() const noexcept { return goal_; }
    const std::vector<Node*>& OpenList() const noexcept { return open_; }
    const std::vector<Node*>& ClosedList() const noexcept { return closed_; }

private:
    static constexpr int kChunk = 1024;

    // Nodes are first handed out from chunks taken as the search grows, up to the capacity.
    Node* Carve()
    {
        const int inChunk = carved_ % kChunk;
        if (inChunk == 0)
            chunks_.push_back(std::make_unique<Node[]>(size_t(kChunk)));
        ++carved_;
        return &chunks_.back()[size_t(inChunk)];
    }

    void Consider(Node* n, Node* s)
    {
        const float newg = n->g + n->state.StepCost(s->state, *this);
        Node* inOpen = openIndex_.Find(open_, s->state);
        Node* inClosed = inOpen == nullptr ? closedIndex_.Find(closed_, s->state) : nullptr;
        Node* known = inOpen != nullptr ? inOpen : inClosed;
        if (known != nullptr && known->g <= newg)
        {
            FreeNode(s);
            return;
        }
        Node* kept = known != nullptr ? known : s;
        if (known != nullptr)
        {
            known->state = s->state;
            FreeNode(s);
        }
        kept->parent = n;
        kept->g = newg;
        const float oldf = kept->f;
        kept->h = kept->state.GoalEstimate(goal_->state, *this);
        kept->f = kept->g + kept->h;
        if (inOpen != nullptr)
        {
            Reposition(inOpen, oldf);
            return;
        }
        if (inClosed != nullptr)
            RemoveClosed(inClosed);
        Push(kept);
    }

    void AddClosed(Node* n)
    {
        n->slot = closed_.size();
        closed_.push_back(n);
        closedIndex_.Add(n);
    }
    // The last closed node takes the removed one's place.
    void RemoveClosed(Node* n) noexcept
    {
        closedIndex_.Remove(n);
        Node* last = closed_.back();
        closed_[n->slot] = last;
        last->slot = n->slot;
        closed_.pop_back();
    }

    // The open heap, smallest f on top. These exact moves decide which of several nodes of equal
    // f comes out first.
    void SiftUp(size_t hole, size_t top, Node* x) noexcept
    {
        while (hole > top && open_[(hole - 1) / 2]->f > x->f)
        {
            Place(hole, open_[(hole - 1) / 2]);
            hole = (hole - 1) / 2;
        }
        Place(hole, x);
    }
    // Moves the hole at slot i down to a leaf of the first n slots, pulling the smaller child up.
    size_t HoleDown(size_t hole, size_t n) noexcept
    {
        while (2 * hole + 2 < n)
        {
            const size_t left = 2 * hole + 1, right = left + 1;
            const size_t child = open_[left]->f < open_[right]->f ? left : right;
            Place(hole, open_[child]);
            hole = child;
        }
        if (2 * hole + 1 < n)
        {
            Place(hole, open_[2 * hole + 1]);
            hole = 2 * hole + 1;
        }
        return hole;
    }
    void Push(Node* x)
    {
        open_.push_back(x);
        openIndex_.Add(x);
        SiftUp(open_.size() - 1, 0, x);
    }
    Node* Pop() noexcept
    {
        Node* top = open_.front();
        openIndex_.Remove(top);
        Node* last = open_.back();
        open_.pop_back();
        if (!open_.empty())
            SiftUp(HoleDown(0, open_.size()), 0, last);
        return top;
    }
    // An open node whose f changed from oldf moves up or down from its slot.
    void Reposition(Node* x, float oldf) noexcept
    {
        if (x->f < oldf)
            SiftUp(x->slot, 0, x);
        else if (x->f > oldf)
            SiftUp(HoleDown(x->slot, open_.size()), x->slot, x);
    }
    void Place(size_t slot, Node* x) noexcept
    {
        open_[slot] = x;
        x->slot = slot;
    }

    Context* context_;
    std::vector<Node*> open_;
    std::vector<Node*> closed_;
    segment_search_detail::StateIndex<State, Node> openIndex_, closedIndex_;
    std::vector<Node*> successors_;
    int allocated_ = 0;
    int capacity_;
    int carved_ = 0;
    Node* usedHead_ = nullptr;
    Node* freeHead_ = nullptr;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    uint32_t searchState_ = kSearchNotStarted;
    Node* start_ = nullptr;
    Node* goal_ = nullptr;
};
