/*
 * Builds one collector and one publisher together and gives every route a lambda that holds a
 * shared pointer to the pair. The pair therefore lives as long as any copy of any of these routes.
 * The close-time route stops both workers in turn.
 */
#include "publish/workers_wiring.hpp"

#include <memory>

#include "collect/collector.hpp"
#include "publish/publisher.hpp"

namespace lv {
namespace {

struct Workers {
  // The publisher keeps a reference to the collector, so the collector member must be declared,
  // and therefore built, first.
  Workers(WindowModel& model, MessageBoxes& boxes) : collector(model), publisher(model, boxes, collector) {}
  Collector collector;
  Publisher publisher;  // declared last: ended first, since it may stop the collector
};

}  // namespace

void wire_collect_and_publish(WindowModel& model, MessageBoxes& boxes, Routes& routes) {
  // Shared rather than unique, because std::function routes must be copyable; the pair is
  // destroyed with the last route copy.
  const auto workers = std::make_shared<Workers>(model, boxes);
  routes.start_collector = [workers] { workers->collector.start(); };
  routes.stop_collector = [workers] { workers->collector.stop(); };
  routes.start_publisher = [workers] { workers->publisher.start(); };
  routes.stop_publisher = [workers] { workers->publisher.stop(); };
  routes.hour_timer = [workers] { workers->publisher.hour_timer(); };
  routes.collector_running = [workers] { return workers->collector.running(); };
  routes.publisher_running = [workers] { return workers->publisher.running(); };
  routes.stop_workers = [workers] {
    workers->collector.stop();
    workers->publisher.stop();
  };
}

}  // namespace lv
