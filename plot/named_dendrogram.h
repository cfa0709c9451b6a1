#pragma once

#include <string>
#include <vector>

#include "plot/leaf_order.h"
#include "plot/plot.h"
#include "similarity/clustering.h"

// A dendrogram for a file: every leaf labelled with its structure's name,
// rows 14 px apart (the picture grows with the number of structures), the
// merge heights on a distance axis along the bottom with 1-2-5 ticks over the
// actual range, merge lines coloured by height with a legend. Rows and
// heights are those of the cluster window (dendrogramLeafOrder, the
// clustering's distances); each merge's vertical line carries a tooltip
// naming the two clusters' first rows and the height, which also lets a
// reader of the file check it. A merge at a
// height that is not a number is drawn at the axis' far end.
Plot namedDendrogram(const Clustering& clustering, const std::vector<std::string>& names, const std::string& title);

constexpr double dendrogramRowHeight = 14;
constexpr double plotFontSize = 11;
