#include "cli/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "cli/runner.h"
#include "geometry/exact.h"
#include "geometry/roche.h"
#include "plot/roche_plot.h"

namespace lobeview::cli {

void PointRecorder::fill_rect(double, double, double, double, Rgb) {
  points.clear();
  captions.clear();
}

void PointRecorder::plot_point(float x, float y, Rgb colour) {
  points.push_back({x, y, colour});
}

void PointRecorder::move_text_to(float x, float y) {
  text_x_ = x;
  text_y_ = y;
}

void PointRecorder::print_line(std::string_view text) {
  captions.push_back({text_x_, text_y_, std::string(text)});
  // One line lower; the window's text is about 60 plot units high.
  text_y_ += 60.0F;
}

PointRecorder window_points(const GridPlotInput& in) {
  PointRecorder recorder;
  const CriticalPoints points{in.x_l1, in.omega_inner, in.x_l2, in.omega_outer};
  roche_draw(in.q, points, recorder);
  if (in.stars) roche_draw_star(in.q, in.surface_potential1, in.surface_potential2, recorder);
  return recorder;
}

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr int rays = 720;

struct Point2 {
  double x, v;  // v is z in the (x, z) plane and y in the orbital plane
};

std::string fixed3(double v) {
  std::array<char, 64> buffer{};
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed, 3)
          .ptr;
  std::string text(buffer.data(), end);
  if (text == "-0.000") text = "0.000";
  return text;
}

std::string shortest_float(float v) {
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
  return std::string(buffer.data(), end);
}

// Model to SVG units: the window's frame, 1000 units to the separation, v upward.
double svg_x(double x) {
  return plot_scale * x + plot_origin_x;
}
double svg_y(double v) {
  return plot_origin_y - plot_scale * v;
}

class Tracer {
 public:
  Tracer(double q, Plane plane, double x_divide) : q_(q), plane_(plane), x_divide_(x_divide) {}

  double excess(int star, double r, double c, double s, double level) const {
    const double x = (star == 1 ? 0.0 : 1.0) + r * c;
    const double y = plane_ == Plane::xy ? r * s : 0.0;
    const double z = plane_ == Plane::xz ? r * s : 0.0;
    return roche_potential(q_, x, y, z) - level;
  }

  // Where the ray from the star's centre at angle t first falls to the level, on the star's own
  // side of the plane x = x_divide; nullopt when it reaches the plane or runs away first.
  std::optional<Point2> crossing(int star, double t, double level, double scale) const {
    const double c = std::cos(t), s = std::sin(t);
    double r_plane = std::numeric_limits<double>::infinity();
    if (star == 1 && c > 0.0) r_plane = x_divide_ / c;
    if (star == 2 && c < 0.0) r_plane = (x_divide_ - 1.0) / c;
    constexpr double r_max = 4.0;
    double lo = scale * 1e-3;
    if (!(excess(star, lo, c, s, level) > 0.0)) return std::nullopt;
    while (true) {
      const double hi = std::min({lo * 1.02, r_plane, r_max});
      if (excess(star, hi, c, s, level) < 0.0) return bisect(star, lo, hi, c, s, level);
      if (hi >= r_plane || hi >= r_max) return std::nullopt;
      lo = hi;
    }
  }

 private:
  Point2 bisect(int star, double lo, double hi, double c, double s, double level) const {
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      (excess(star, mid, c, s, level) < 0.0 ? hi : lo) = mid;
    }
    const double x = (star == 1 ? 0.0 : 1.0) + lo * c;
    return {x, lo * s};
  }

  double q_;
  Plane plane_;
  double x_divide_;
};

struct Geometry {
  double q;
  double x_l1, x_l2, x_l3, omega_l1, omega_l2;
};

double scale_of(const Geometry& g, int star) {
  return star == 1 ? g.x_l1 : 1.0 - g.x_l1;
}

// A closed surface around one star at a level from omega_l1 up. A lobe's own point is L1.
std::vector<Point2> star_curve(const Geometry& g, const Tracer& tracer, int star, double level) {
  std::vector<Point2> curve;
  for (int k = 0; k < rays; ++k) {
    const double t = two_pi * k / rays;
    const std::optional<Point2> p = tracer.crossing(star, t, level, scale_of(g, star));
    if (p) {
      curve.push_back(*p);
    } else if ((star == 1 && k == 0) || (star == 2 && k == rays / 2)) {
      curve.push_back({g.x_l1, 0.0});
    }
  }
  return curve;
}

// One surface around both stars at a level from omega_l2 to omega_l1: star 2's side from L2 up
// to the neck, star 1's side all round, star 2's lower side back to L2.
std::vector<Point2> envelope_curve(const Geometry& g, const Tracer& tracer, double level) {
  std::vector<Point2> upper2, all1, lower2;
  for (int k = 0; k < rays; ++k) {
    const double t = two_pi * k / rays;
    std::optional<Point2> p2 = tracer.crossing(2, t, level, scale_of(g, 2));
    if (!p2 && k == 0) p2 = Point2{g.x_l2, 0.0};
    if (p2) (k <= rays / 2 ? upper2 : lower2).push_back(*p2);
    if (k > 0) {
      const std::optional<Point2> p1 = tracer.crossing(1, t, level, scale_of(g, 1));
      if (p1) all1.push_back(*p1);
    }
  }
  std::vector<Point2> curve = upper2;
  curve.insert(curve.end(), all1.begin(), all1.end());
  curve.insert(curve.end(), lower2.begin(), lower2.end());
  return curve;
}

struct Box {
  double x0 = 0.0, y0 = 0.0, x1 = plot_width, y1 = plot_height;
  void include(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

std::string path_of(const std::string& id, const std::string& cls, const char* colour,
                    const std::vector<Point2>& curve, Box& box) {
  std::string d;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double x = svg_x(curve[i].x), y = svg_y(curve[i].v);
    box.include(x, y);
    d += (i == 0 ? "M" : " L") + fixed3(x) + " " + fixed3(y);
  }
  if (!curve.empty()) d += " Z";
  return "  <path id=\"" + id + "\" class=\"" + cls + "\" fill=\"none\" stroke=\"" + colour +
         "\" stroke-width=\"3\" d=\"" + d + "\"/>\n";
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string text_at(double x, double y, const std::string& text, const char* anchor = "middle",
                    const std::string& extra = "") {
  return "  <text x=\"" + fixed3(x) + "\" y=\"" + fixed3(y) + "\" text-anchor=\"" + anchor +
         "\" font-family=\"sans-serif\" font-size=\"40\"" + extra + ">" + escaped(text) +
         "</text>\n";
}

std::string axes(Plane plane, const Box& box) {
  std::string out = "  <g id=\"axes\" stroke=\"#808080\" stroke-width=\"2\">\n";
  out += "    <line x1=\"" + fixed3(box.x0) + "\" y1=\"" + fixed3(svg_y(0.0)) + "\" x2=\"" +
         fixed3(box.x1) + "\" y2=\"" + fixed3(svg_y(0.0)) + "\"/>\n";
  out += "    <line x1=\"" + fixed3(svg_x(0.0)) + "\" y1=\"" + fixed3(box.y0) + "\" x2=\"" +
         fixed3(svg_x(0.0)) + "\" y2=\"" + fixed3(box.y1) + "\"/>\n";
  std::string labels;
  for (int k = -6; k <= 10; ++k) {
    const double v = 0.5 * k;
    const double x = svg_x(v);
    if (x >= box.x0 && x <= box.x1) {
      out += "    <line x1=\"" + fixed3(x) + "\" y1=\"" + fixed3(svg_y(0.0) - 12) + "\" x2=\"" +
             fixed3(x) + "\" y2=\"" + fixed3(svg_y(0.0) + 12) + "\"/>\n";
      if (k != 0) labels += text_at(x, svg_y(0.0) + 55, fixed3(v).substr(0, fixed3(v).size() - 2));
    }
    const double y = svg_y(v);
    if (y >= box.y0 && y <= box.y1 && k != 0) {
      out += "    <line x1=\"" + fixed3(svg_x(0.0) - 12) + "\" y1=\"" + fixed3(y) + "\" x2=\"" +
             fixed3(svg_x(0.0) + 12) + "\" y2=\"" + fixed3(y) + "\"/>\n";
      labels += text_at(svg_x(0.0) - 20, y + 14, fixed3(v).substr(0, fixed3(v).size() - 2), "end");
    }
  }
  out += "  </g>\n";
  out += labels;
  out += text_at(box.x1 - 20, svg_y(0.0) - 25, "x", "end");
  out += text_at(svg_x(0.0) + 25, box.y0 + 45, plane == Plane::xy ? "y" : "z", "start");
  out += text_at(box.x1 - 20, box.y1 - 20, "lengths in units of the separation", "end",
                 " fill=\"#808080\"");
  return out;
}

std::string shortest(double v) {
  return Record(v).dump();
}

}  // namespace

Result<std::string> plot_svg(const Case& c, const PlotSettings& settings) {
  const bool second = settings.command != Command::lobes;
  const Record record =
      run_case(c, {settings.command, settings.dots ? Values::grid : Values::both});
  if (is_error(record)) return Refusal{"", record.at("error").get<std::string>()};

  std::string body;
  Box box;
  Geometry g{};
  std::vector<std::string> captions;
  const char* black_colour = "black";
  const char* red_colour = "#ff0000";
  if (settings.dots) {
    const Record& grid = record.at("grid");
    const GridPlotInput input{grid.at("q").get<double>(),
                              grid.at("x_l1").get<double>(),
                              grid.at("omega_inner").get<double>(),
                              grid.at("x_l2").get<double>(),
                              grid.at("omega_outer").get<double>(),
                              second,
                              second ? grid.at("surface_potential1").get<double>() : 0.0,
                              second ? grid.at("surface_potential2").get<double>() : 0.0};
    g = {input.q, input.x_l1, input.x_l2, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    const Result<exact::LagrangePoints> exact_points = exact::lagrange_points(input.q);
    if (exact_points) g.x_l3 = exact_points->x_l3;
    const PointRecorder recorder = window_points(input);
    body += "  <g id=\"dots\">\n";
    for (const PointRecorder::Point& p : recorder.points) {
      body += "    <circle class=\"dot\" cx=\"" + shortest_float(p.x) + "\" cy=\"" +
              shortest_float(p.y) + "\" r=\"4\" fill=\"" +
              (p.colour == black ? black_colour : red_colour) + "\"/>\n";
    }
    body += "  </g>\n";
    for (const PointRecorder::Caption& caption : recorder.captions) {
      body +=
          text_at(caption.x + 10.0, caption.y + 50.0, caption.text, "start", " class=\"caption\"");
    }
  } else {
    const Record& e = record.at("exact");
    g = {c[Option::q]->number.value(),   e.at("x_l1").get<double>(),
         e.at("x_l2").get<double>(),     e.at("x_l3").get<double>(),
         e.at("omega_l1").get<double>(), e.at("omega_l2").get<double>()};
    const Tracer tracer(g.q, settings.plane, g.x_l1);
    body += path_of("outer", "critical", black_colour, envelope_curve(g, tracer, g.omega_l2), box);
    body += path_of("lobe1", "critical", black_colour, star_curve(g, tracer, 1, g.omega_l1), box);
    body += path_of("lobe2", "critical", black_colour, star_curve(g, tracer, 2, g.omega_l1), box);
    if (second) {
      const double p1 = e.at("surface_potential1").get<double>();
      const double p2 = e.at("surface_potential2").get<double>();
      if (settings.command == Command::contact && p1 < g.omega_l1) {
        body += path_of("envelope", "star", red_colour, envelope_curve(g, tracer, p1), box);
      } else {
        body += path_of("star1", "star", red_colour, star_curve(g, tracer, 1, p1), box);
        body += path_of("star2", "star", red_colour, star_curve(g, tracer, 2, p2), box);
      }
      captions.push_back("star1 surface potential " + shortest(p1));
      captions.push_back("star2 surface potential " + shortest(p2));
    }
  }

  std::string marks;
  for (int star = 1; star <= 2; ++star) {
    marks += "  <circle id=\"centre" + std::to_string(star) + "\" class=\"centre\" cx=\"" +
             fixed3(svg_x(star == 1 ? 0.0 : 1.0)) + "\" cy=\"" + fixed3(svg_y(0.0)) +
             "\" r=\"10\" fill=\"#0000c0\"/>\n";
  }
  const double l_points[] = {g.x_l1, g.x_l2, g.x_l3};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(l_points[k])) continue;
    const double x = svg_x(l_points[k]), y = svg_y(0.0);
    box.include(x, y);
    const std::string name = "L" + std::to_string(k + 1);
    marks += "  <g id=\"" + name + "\" class=\"lagrange\" data-x=\"" + shortest(l_points[k]) +
             "\" stroke=\"#0000c0\" stroke-width=\"3\">\n    <line x1=\"" + fixed3(x - 15) +
             "\" y1=\"" + fixed3(y - 15) + "\" x2=\"" + fixed3(x + 15) + "\" y2=\"" +
             fixed3(y + 15) + "\"/>\n    <line x1=\"" + fixed3(x - 15) + "\" y1=\"" +
             fixed3(y + 15) + "\" x2=\"" + fixed3(x + 15) + "\" y2=\"" + fixed3(y - 15) +
             "\"/>\n  </g>\n";
    marks += text_at(x, y - 30, name, "middle", " fill=\"#0000c0\"");
  }

  const double margin = 80.0;
  box.x0 -= margin;
  box.y0 -= margin;
  box.x1 += margin;
  box.y1 += margin;
  std::string title = std::string(name_of(settings.command)) + ", q = " + shortest(g.q) +
                      (settings.plane == Plane::xy ? ", orbital plane (x, y)" : ", plane (x, z)");
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + fixed3(box.x0) + " " +
         fixed3(box.y0) + " " + fixed3(box.x1 - box.x0) + " " + fixed3(box.y1 - box.y0) +
         "\" width=\"" + fixed3((box.x1 - box.x0) / 4.0) + "\" height=\"" +
         fixed3((box.y1 - box.y0) / 4.0) + "\">\n";
  svg += "  <title>" + escaped(title) + "</title>\n";
  svg += "  <rect x=\"" + fixed3(box.x0) + "\" y=\"" + fixed3(box.y0) + "\" width=\"" +
         fixed3(box.x1 - box.x0) + "\" height=\"" + fixed3(box.y1 - box.y0) +
         "\" fill=\"white\"/>\n";
  svg += axes(settings.plane, box);
  svg += body;
  svg += marks;
  svg += text_at(box.x0 + 30, box.y0 + 60, title, "start");
  for (std::size_t k = 0; k < captions.size(); ++k) {
    svg +=
        text_at(box.x0 + 30, box.y0 + 110 + 50.0 * k, captions[k], "start", " class=\"caption\"");
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace lobeview::cli
