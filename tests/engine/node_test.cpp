// Nodes are shared values: copies hold one node, and the node goes when its last holder does.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ui/ui.hpp"

namespace {

using namespace ui;

// A composite whose props tell, through a weak pointer to `alive`, whether the node still exists.
struct Tracked {
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  Node child = {};
  Node build(BuildContext&) const { return child; }
};

TEST(Node, CopiesShareOneNodeThatGoesWithItsLastHolder) {
  std::weak_ptr<int> watch;
  {
    Tracked props;
    watch = props.alive;
    Node first = std::move(props);
    props = {};
    Node second = first;
    Node third;
    third = second;
    EXPECT_TRUE(second.sameAs(first));
    EXPECT_TRUE(third.sameAs(first));
    first = Node{};
    second = std::move(third);
    EXPECT_FALSE(third);
    EXPECT_FALSE(watch.expired());
    second = second;  // NOLINT: a node assigned to itself keeps its node
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(second.is<Tracked>());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(Node, TakingAChildOfTheNodeItReplacesKeepsTheChild) {
  std::weak_ptr<int> parentAlive, childAlive;
  Tracked child;
  childAlive = child.alive;
  Tracked parent{.child = std::move(child)};
  parentAlive = parent.alive;
  Node node = std::move(parent);
  parent = {};
  child = {};
  // The child is held only by the parent, which the assignment frees.
  node = node.as<Tracked>().child;
  EXPECT_TRUE(parentAlive.expired());
  ASSERT_FALSE(childAlive.expired());
  ASSERT_TRUE(node.is<Tracked>());
  EXPECT_EQ(node.as<Tracked>().alive.get(), childAlive.lock().get());

  Node moved = Tracked{.child = node};
  node = Node{};
  moved = Node(moved.as<Tracked>().child);
  EXPECT_FALSE(childAlive.expired());
  moved = Node{};
  EXPECT_TRUE(childAlive.expired());
}

}  // namespace
