#!/usr/bin/env python3
"""Cases of the server-return check, on a small tree: which listenings it lets through and which it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_server_returns as check  # noqa: E402
from check_support import assert_allowed_functions_stand, faults_in_tree  # noqa: E402


class ServerReturns(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files)

    def test_the_pieces_and_allowed_listenings_pass(self):
        files = {
            "module/screens/shared/widgets/server_return_reload.cpp":
                "void ServerReturnReload::start(async::LifetimeToken alive, std::function<void()> reload, On on) {\n"
                "  connection_ = connectivity.onConnectionChange().listen([this](const bool& online) {});\n}\n",
            "module/screens/orders/sales_list.cpp":
                "void SalesList::initState() {\n"
                "  // not onConnectionChange().listen( by hand\n"
                "  serverReturn_.start(lifetime(), [this] { _loadOrders(); }, ServerReturnReload::On::serverReturn);\n}\n",
            "module/data/services/sync_service.cpp":
                "void SyncService::startSync() {\n"
                "  sub_ = ConnectivityService::instance().onConnectionChange().listen([this](const bool& online) {});\n}\n",
        }
        self.assertEqual(self.faults(files), [])

    def test_listenings_by_hand_are_reported(self):
        files = {
            "module/screens/purchases/suppliers_list_screen.cpp":
                "void SuppliersListScreen::initState() {\n"
                "  connectivity_ = ConnectivityService::instance().onConnectionChange()\n"
                "      .listen([this](const bool& online) { refresh(); });\n}\n",
            "module/providers/stock_provider.cpp":
                "void watch(state::Ref ref) {\n"
                "  sub = connectivity.onConnectionChange().listen([ref](bool on) { ref.invalidateSelf(); });\n}\n",
            # Allowed in its own function only.
            "module/data/services/sync_service.cpp":
                "void SyncService::stop() {\n"
                "  sub_ = ConnectivityService::instance().onConnectionChange().listen([this](const bool& online) {});\n}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/data/services/sync_service.cpp:2: the server's return listened for by hand",
            "module/providers/stock_provider.cpp:2: the server's return listened for by hand",
            "module/screens/purchases/suppliers_list_screen.cpp:2: the server's return listened for by hand",
        ])

    def test_every_allowed_function_still_listens_by_hand_and_says_why(self):
        assert_allowed_functions_stand(self, check)


if __name__ == "__main__":
    unittest.main()
