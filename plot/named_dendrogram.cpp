/*
 * Draws a labelled dendrogram from a clustering. treeOf rebuilds the merge tree as nodes, leaves
 * first, and dendrogramLeafOrder gives each leaf its row. namedDendrogram then walks the merge
 * nodes in merge order, placing each at its height on the distance axis and halfway between its
 * two children's rows. The x and y arrays are indexed by node id and filled leaves first, so every
 * child is placed before the node that joins it. The axis end comes from niceTicks over the
 * largest finite height, and scaleColour shades each merge by its fraction of that end.
 */
#include "plot/named_dendrogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Node {
    int first = -1, second = -1;  // children (node ids); -1 for a leaf
    double height = 0;
    std::size_t merge = 0;  // its index in the clustering's merges
};

// Leaves 0..n-1, then one node per merge.
std::vector<Node> treeOf(const Clustering& clustering, std::size_t count) {
    // Node ids 0..count-1 are the structures themselves; each kept merge takes the next id after
    // them.
    std::vector<Node> nodes(count);
    // current[i] is the node now standing for the cluster held under index i, so a later merge
    // naming i joins that whole subtree.
    std::vector<int> current(count);
    for (std::size_t i = 0; i < count; ++i) current[i] = static_cast<int>(i);
    for (std::size_t k = 0; k < clustering.merges.size(); ++k) {
        const MergePair m = clustering.merges[k];
        // Merges naming an index outside 0..count-1 add no node, and Node::merge keeps the
        // original k so tooltips still name the right merge.
        if (m.first < 0 || m.second < 0 || std::size_t(m.first) >= count || std::size_t(m.second) >= count) continue;
        Node node;
        node.first = current[static_cast<std::size_t>(m.first)];
        node.second = current[static_cast<std::size_t>(m.second)];
        node.height = clustering.distances[k];
        node.merge = k;
        nodes.push_back(node);
        // The joined cluster lives on under the second index and the first is retired. E.g. with
        // three leaves, merges (0,1) then (1,2) give node 3 = {0,1} with current[1] = 3, then node
        // 4 = {3,2}.
        current[static_cast<std::size_t>(m.second)] = static_cast<int>(nodes.size()) - 1;
        current[static_cast<std::size_t>(m.first)] = -1;
    }
    return nodes;
}

std::string heightText(double height) {
    char text[32];
    // At most six significant digits, switching to exponent form for very large or very small
    // heights.
    std::snprintf(text, sizeof text, "%.6g", height);
    return text;
}

}  // namespace

Plot namedDendrogram(const Clustering& clustering, const std::vector<std::string>& names, const std::string& title) {
    const std::size_t n = names.size();
    const std::vector<Node> nodes = treeOf(clustering, n);
    const std::vector<int> order = dendrogramLeafOrder(clustering.merges, n);

    // Only finite heights set the axis; with none, top stays 0 and niceTicks treats it as 1.
    double top = 0;
    for (const Node& node : nodes)
        if (std::isfinite(node.height)) top = std::max(top, node.height);
    const std::vector<double> ticks = niceTicks(top, 6);
    // The axis ends at the last tick, at or above the largest height. The second tick is the step
    // that sets tickLabel's decimals, and a one-tick axis uses its end as the step.
    const double axisEnd = ticks.back(), step = ticks.size() > 1 ? ticks[1] : axisEnd;

    double labelWidth = 0;
    // The label column is sized from textBox's estimate, so the longest name ends just left of the
    // tree.
    for (const std::string& name : names) labelWidth = std::max(labelWidth, textBox({0, 0, name, plotFontSize}).width);
    const double margin = 12, titleHeight = 28, treeWidth = 520;
    const double treeLeft = margin + labelWidth + 8;
    const double firstRow = titleHeight + dendrogramRowHeight;
    // One empty row lies below the title, and at least one row is reserved when there are no
    // names.
    const double axisY = firstRow + double(std::max<std::size_t>(n, 1)) * dendrogramRowHeight;

    Plot plot;
    plot.width = treeLeft + treeWidth + 3 * margin;
    plot.height = axisY + 90;
    plot.items.push_back(PlotText{margin, 18, title, 13});

    std::vector<double> y(nodes.size(), 0), x(nodes.size(), 0);
    // Non-finite heights go to the far end, and the clamp keeps any height inside the tree's
    // width.
    const auto xOf = [&](double h) {
        if (!std::isfinite(h)) h = axisEnd;
        return treeLeft + std::clamp(h / axisEnd, 0.0, 1.0) * treeWidth;
    };
    for (std::size_t row = 0; row < order.size(); ++row) {
        const auto leaf = static_cast<std::size_t>(order[row]);
        y[leaf] = firstRow + double(row) * dendrogramRowHeight;
        x[leaf] = treeLeft;
        plot.items.push_back(PlotText{treeLeft - 6, y[leaf] + 4, names[leaf], plotFontSize, PlotText::Anchor::End});
    }
    for (std::size_t id = n; id < nodes.size(); ++id) {
        const Node& node = nodes[id];
        const auto a = static_cast<std::size_t>(node.first), b = static_cast<std::size_t>(node.second);
        // A node is never left of its children, so a merge lower than one inside it still draws
        // its horizontal lines rightward.
        x[id] = std::max({xOf(node.height), x[a], x[b]});
        y[id] = (y[a] + y[b]) / 2;
        const Rgb colour = scaleColour(std::isfinite(node.height) ? node.height / axisEnd : 1.0);
        plot.items.push_back(PlotLine{x[a], y[a], x[id], y[a], colour, 1.5});
        plot.items.push_back(PlotLine{x[b], y[b], x[id], y[b], colour, 1.5});
        const MergePair m = clustering.merges[node.merge];
        // The tooltip is keyed to the index the vertical line is about to take, so it must be set
        // before that line is pushed.
        plot.tips[plot.items.size()] = "merge " + std::to_string(node.merge) + " at " + heightText(node.height) + ": " +
                                       names[static_cast<std::size_t>(m.first)] + " + " +
                                       names[static_cast<std::size_t>(m.second)];
        plot.items.push_back(PlotLine{x[id], y[a], x[id], y[b], colour, 1.5});
    }

    // The distance axis, its ticks and the colour legend.
    const Rgb black{0, 0, 0};
    plot.items.push_back(PlotLine{treeLeft, axisY, treeLeft + treeWidth, axisY, black, 1});
    for (double t : ticks) {
        const double tx = xOf(t);
        plot.items.push_back(PlotLine{tx, axisY, tx, axisY + 5, black, 1});
        plot.items.push_back(PlotText{tx, axisY + 18, tickLabel(t, step), plotFontSize, PlotText::Anchor::Middle});
    }
    plot.items.push_back(PlotText{treeLeft + treeWidth / 2, axisY + 36, "dissimilarity", plotFontSize,
                                  PlotText::Anchor::Middle});
    const double legendY = axisY + 50, legendWidth = 200;
    // Forty boxes sample the scale at their centres, each half a pixel wider so that neighbours
    // overlap without gaps.
    for (int k = 0; k < 40; ++k)
        plot.items.push_back(PlotBox{treeLeft + legendWidth * k / 40, legendY, legendWidth / 40 + 0.5, 10,
                                     scaleColour((k + 0.5) / 40)});
    plot.items.push_back(PlotText{treeLeft, legendY + 24, "0", plotFontSize, PlotText::Anchor::Middle});
    plot.items.push_back(PlotText{treeLeft + legendWidth, legendY + 24, tickLabel(axisEnd, step), plotFontSize,
                                  PlotText::Anchor::Middle});
    return plot;
}
