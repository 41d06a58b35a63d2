# The accounts, analytics, article and extras windows against lumvarra-sandbox.
lumvarra_gui_test(feature_windows_test account_windows_test.cpp article_window_test.cpp analytics_pages_test.cpp
                  status_bar_workers_test.cpp)
target_link_libraries(feature_windows_test PRIVATE lumvarra_sandbox_session)
add_dependencies(feature_windows_test lumvarra_editor_page)
