"""Usage milestones with the user's consent, as the real application reports them: what an earlier
run left unsent goes out at launch, and the first finished recording is reported."""

import http.server
import json
import threading
import uuid

import recording
import roadkit


class Endpoint(http.server.BaseHTTPRequestHandler):
    """The usage events endpoint on the loopback: keeps each event and answers 204."""
    received = []

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        Endpoint.received.append((self.path, json.loads(self.rfile.read(length))))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class UsageMilestonesRoad(roadkit.RoadTest):

    def test_an_unsent_event_goes_out_at_launch_and_the_first_take_is_reported(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Endpoint)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        installation = str(uuid.uuid4()).upper()
        # An earlier run recorded its first opening but could not send it.
        left = {"schema": 1, "installation_id": installation, "event": "app_first_open",
                "installation_kind": "new", "app_version": "0.0.0", "os_major": 12, "is_test": True}
        state = {"consent": True, "installationID": installation, "kind": "new",
                 "seen": ["app_first_open"], "pending": [left]}
        app = self.launch(settings={"measurement.milestones.v1": state},
                          env={"BRIVEL_CLOUD_ORIGIN": f"http://127.0.0.1:{server.server_address[1]}",
                               "BRIVEL_MEASUREMENT_TEST": "1"})
        app.wait_for(lambda: any(e["event"] == "app_first_open" for _, e in Endpoint.received),
                     "the event left unsent is sent at launch", timeout=20)
        self.assertEqual(Endpoint.received[0][0], "/api/app/events")
        self.assertEqual(Endpoint.received[0][1]["installation_id"], installation)

        app.click(app.find("push button", "Record"))
        recording.record_take(app, seconds=2)
        recording.wait_for_editor(app)
        app.wait_for(lambda: any(e["event"] == "first_recording_completed" for _, e in Endpoint.received),
                     "the first finished recording is reported", timeout=20)
        events = [e["event"] for _, e in Endpoint.received]
        self.assertEqual(events.count("app_first_open"), 1, events)


if __name__ == "__main__":
    roadkit.main()
