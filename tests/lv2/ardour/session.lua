-- Ardour's side of the headless render harness: run by ardour7-lua, one command per process.
-- ardour_render.py calls it with results=FILE and reads the "key=value" lines it writes there
-- (a "fail" line says why it failed); any failure raises a Lua error, which makes ardour7-lua
-- exit with status 1.
--
--   ardour7-lua session.lua create instance=NAME dir=DIR name=NAME rate=48000 tempo=120
--       uri=URI track=NAME [buffer=N]
--     Makes a session on the "None (Dummy)" backend, sets a constant tempo, adds a MIDI track
--     with the LV2 instrument, wires its audio outputs to the master by hand, saves it and
--     lists the plug-in's control inputs ("param" lines).
--
--   ardour7-lua session.lua render instance=NAME dir=DIR name=NAME track=NAME method=M
--       from=BEATS to=BEATS [loops=N] [set.PORT=VALUE ...] [save=1] [speed=MODE] [buffer=N]
--       (method=export: preset=UUID folder=DIR file=BASENAME)
--     Opens the session, checks the wiring and the MIDI region, sets control inputs (by LV2
--     port index), lists every control input's value, saves the session with save=1, then
--     renders [from, to) beats:
--       method=capture rolls the transport (looping over the session's loop range N times
--         with loops=N) and records the instrument track's outputs on a new audio track,
--         reporting the take's files ("take" lines, one per channel);
--       method=export exports the master to FOLDER/BASENAME.wav with the given preset.

local kBackend = "None (Dummy)"
local kTicksPerBeat = Temporal.ticks_per_beat

-- Results go to their own file (results=PATH), one "key=value" a line: Ardour's threads print
-- to stdout too, and a line of ours could be split by one of theirs.
local results = nil

local function report(key, value)
	local line = string.format("%s=%s\n", key, tostring(value))
	if results then
		results:write(line)
		results:flush()
	else
		io.write(line)
	end
end

local function fail(message)
	report("fail", message)
	error("HARNESS-FAIL " .. message, 0)
end

local function parse_args(argv)
	local opts, sets = {}, {}
	for i = 2, #argv do
		local key, value = argv[i]:match("^([%w_%.]+)=(.*)$")
		if not key then fail("bad argument: " .. argv[i]) end
		local port = key:match("^set%.(%d+)$")
		if port then
			local number = tonumber(value)
			if not number then fail("not a number: " .. argv[i]) end
			sets[#sets + 1] = { port = tonumber(port), value = number }
		else
			opts[key] = value
		end
	end
	return opts, sets
end

local function need(opts, key)
	local value = opts[key]
	if value == nil or value == "" then fail("missing argument " .. key) end
	return value
end

-- The instance name must not be empty, and must stay the same between runs: connections to
-- ports outside the session are saved with the client name in front.
local function start_backend(opts)
	local backend = AudioEngine:set_backend(kBackend, need(opts, "instance"), "")
	if backend == nil or backend:isnil() then fail("cannot select the " .. kBackend .. " backend") end
	-- The dummy backend's "drivers" are speeds: "Normal Speed", "10x Speed", ...
	if opts.speed and backend:set_driver(opts.speed) ~= 0 then
		fail("the dummy backend has no mode " .. opts.speed)
	end
	if opts.buffer then
		if backend:set_buffer_size(tonumber(opts.buffer)) ~= 0 then
			fail("the backend refuses a buffer of " .. opts.buffer .. " frames")
		end
	end
end

local function instrument_of(track)
	local proc = track:the_instrument()
	if proc:isnil() then fail("the track has no instrument") end
	local insert = proc:to_insert()
	if insert:isnil() then fail("the track's instrument is not a plug-in insert") end
	return insert, insert:plugin(0)
end

-- Control inputs as (parameter number, LV2 port index) pairs; the Lua API addresses them by
-- parameter number, the Turtle and the saved session by port index and symbol.
local function control_inputs(plugin)
	local inputs = {}
	for n = 0, plugin:parameter_count() - 1 do
		local port, refs = plugin:nth_parameter(n, true)
		if refs[2] and plugin:parameter_is_control(port) and plugin:parameter_is_input(port) then
			inputs[#inputs + 1] = { n = n, port = port }
		end
	end
	return inputs
end

-- Auto-connection depends on the session's and the user's settings and on what else the
-- plug-in offers (a MIDI output, say); the harness wants exactly track L/R -> master L/R.
local function wire_to_master(track)
	local master = Session:master_out()
	if master:isnil() then fail("the session has no master bus") end
	local outs, ins = track:output(), master:input()
	local n_out = outs:n_ports():n_audio()
	local n_in = ins:n_ports():n_audio()
	if n_out == 0 then fail("the track has no audio outputs (does the plug-in have audio outputs?)") end
	if n_in == 0 then fail("the master has no audio inputs") end
	for i = 0, n_out - 1 do
		local port = outs:audio(i)
		port:disconnect_all()
		local target = ins:audio(i % n_in):name()
		if port:connect(target) ~= 0 then fail("cannot connect " .. port:name() .. " to " .. target) end
	end
end

local function check_wiring(track)
	local outs, ins = track:output(), Session:master_out():input()
	local n_in = ins:n_ports():n_audio()
	for i = 0, outs:n_ports():n_audio() - 1 do
		local port = outs:audio(i)
		local target = ins:audio(i % n_in):name()
		if not port:connected_to(target) then fail(port:name() .. " is not connected to " .. target) end
		report("wired", port:name() .. " -> " .. target)
	end
end

local function set_tempo(bpm)
	local map = Temporal.TempoMap.fetch_writable()
	map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(map)
end

local function sample_at_beats(beats)
	local ticks = math.floor(beats * kTicksPerBeat + 0.5)
	return Temporal.TempoMap.read():sample_at(Temporal.timepos_t.from_ticks(ticks))
end

local function find_track(opts)
	local route = Session:route_by_name(need(opts, "track"))
	if route:isnil() then fail("no track named " .. opts.track) end
	local track = route:to_track()
	if track:isnil() then fail(opts.track .. " is not a track") end
	return track
end

local function create(opts)
	local rate = tonumber(need(opts, "rate"))
	local bpm = tonumber(need(opts, "tempo"))
	if not create_session(need(opts, "dir"), need(opts, "name"), rate) then
		fail("cannot create the session in " .. opts.dir)
	end
	if Session:nominal_sample_rate() ~= rate then
		fail("the session runs at " .. Session:nominal_sample_rate() .. " Hz, not " .. rate)
	end
	set_tempo(bpm)

	local uri = need(opts, "uri")
	local info = ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2)
	if info:isnil() then fail("Ardour finds no LV2 plug-in " .. uri .. " (check LV2_PATH)") end
	-- Strict I/O off: with it on, Ardour 7.3 re-registers the track's output ports after adding
	-- the instrument, and one run in four or so aborts with "Port already exists". The outputs
	-- are wired by hand below anyway.
	local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
		ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, info, nil, nil, 1, need(opts, "track"),
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size() ~= 1 then fail("cannot add the MIDI track") end
	local track = tracks:front()
	local insert, plugin = instrument_of(track)
	if plugin:unique_id() ~= uri then fail("the track's instrument is " .. plugin:unique_id()) end
	-- Panners off: the master then receives the track's channels sample for sample.
	track:panner_shell():set_bypassed(true)
	Session:master_out():panner_shell():set_bypassed(true)
	wire_to_master(track)
	check_wiring(track)

	for _, input in ipairs(control_inputs(plugin)) do
		local desc = ARDOUR.ParameterDescriptor()
		plugin:get_parameter_descriptor(input.port, desc)
		report("param", string.format("%d %.9g %.9g %.9g %s", input.port, desc.lower, desc.upper,
			desc.normal, plugin:parameter_label(input.port)))
	end
	if Session:save_state("", false, false, false, false, false) ~= 0 then fail("cannot save the session") end
	report("plugin", plugin:name())
	report("latency", insert:signal_latency())
end

local function region_notes(track)
	local count, regions = 0, 0
	for region in track:playlist():region_list():iter() do
		local midi = region:to_midiregion()
		if not midi:isnil() then
			regions = regions + 1
			for _ in ARDOUR.LuaAPI.note_list(midi:model()):iter() do count = count + 1 end
		end
	end
	return regions, count
end

local function apply_settings(insert, plugin, sets)
	local by_port = {}
	for _, input in ipairs(control_inputs(plugin)) do by_port[input.port] = input.n end
	for _, set in ipairs(sets) do
		local n = by_port[set.port]
		if n == nil then fail("port " .. set.port .. " is not a control input of the plug-in") end
		if not ARDOUR.LuaAPI.set_plugin_insert_param(insert, n, set.value) then
			fail(string.format("Ardour refuses %.9g for port %d (out of range?)", set.value, set.port))
		end
	end
end

local function report_values(insert, plugin)
	for _, input in ipairs(control_inputs(plugin)) do
		local value = ARDOUR.LuaAPI.get_plugin_insert_param(insert, input.n, true)
		report("value", string.format("%d %.9g", input.port, value))
	end
end

-- [from, to) beats as samples on the session's tempo map.
local function sample_range(opts)
	local from = sample_at_beats(tonumber(need(opts, "from")))
	local to = sample_at_beats(tonumber(need(opts, "to")))
	if to <= from then fail("empty range") end
	return from, to
end

local function export_master(opts)
	local from, to = sample_range(opts)
	local job = Session:simple_export()
	if not job:set_preset(need(opts, "preset")) then fail("Ardour has no export preset " .. opts.preset) end
	job:set_folder(need(opts, "folder"))
	job:set_name(need(opts, "file"))
	job:set_range(from, to)
	if not job:check_outputs() then fail("the master has nothing to export") end
	local started = ARDOUR.LuaAPI.monotonic_time()
	if not job:run_export() then fail("the export failed") end
	report("render_seconds", (ARDOUR.LuaAPI.monotonic_time() - started) / 1e6)
	report("frames", to - from)
	report("file", opts.folder .. "/" .. opts.file .. ".wav")
end

local function wait_for(what, seconds, done)
	local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1e6
	while not done() do
		if ARDOUR.LuaAPI.monotonic_time() > deadline then fail("timed out waiting for " .. what) end
		ARDOUR.LuaAPI.usleep(1000)
	end
end

-- An audio track recording the instrument track's outputs. Fed from the master's outputs
-- instead, the take would lag by a cycle and then some; fed from the track it matches an
-- export of the master sample for sample (unity gain, panners bypassed).
local function capture_track(source)
	local n = source:output():n_ports():n_audio()
	local tracks = Session:new_audio_track(n, n, nil, 1, "Capture", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false)
	if tracks:size() ~= 1 then fail("cannot add the capture track") end
	local capture = tracks:front()
	capture:output():disconnect_all(nil)
	capture:input():disconnect_all(nil)
	for i = 0, n - 1 do
		if capture:input():audio(i):connect(source:output():audio(i):name()) ~= 0 then
			fail("cannot feed the capture track from " .. source:output():audio(i):name())
		end
	end
	capture:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
	return capture, n
end

local function roll_and_record(source, from, to, loops)
	local capture, channels = capture_track(source)
	local ui = ARDOUR.TransportRequestSource.TRS_UI
	Session:request_locate(from, false, ARDOUR.LocateTransportDisposition.MustStop, ui)
	wait_for("the locate", 10, function() return Session:transport_sample() == from and Session:transport_stopped() end)
	wait_for("the track to arm", 10, function() return capture:rec_enable_control():get_value() == 1 end)
	Session:maybe_enable_record(false)
	local started = ARDOUR.LuaAPI.monotonic_time()
	local xruns = Session:get_xrun_count()
	if loops > 0 then
		Session:request_play_loop(true, true)
	else
		Session:request_roll(ui)
	end
	local last, wraps = from, 0
	wait_for("the transport", 600, function()
		local now = Session:transport_sample()
		if now < last then wraps = wraps + 1 end
		last = now
		if not Session:transport_rolling() and ARDOUR.LuaAPI.monotonic_time() - started > 5e6 then
			fail("the transport stopped by itself at sample " .. now)
		end
		if loops > 0 then return wraps >= loops end
		return now >= to
	end)
	Session:request_stop(false, false, ui)
	wait_for("the transport to stop", 30, function() return Session:transport_stopped() end)
	Session:disable_record(false, false)
	report("render_seconds", (ARDOUR.LuaAPI.monotonic_time() - started) / 1e6)
	report("xruns", Session:get_xrun_count() - xruns)
	-- The take is one file per channel, as long as the transport rolled; a loop adds a region
	-- per pass over the same files. The first region says where the files sit on the timeline.
	local first = nil
	wait_for("the take", 30, function()
		for region in capture:playlist():region_list():iter() do
			if first == nil or region:start():samples() < first:start():samples() then first = region end
		end
		return first ~= nil
	end)
	report("take_offset", first:start():samples())
	report("take_position", first:position():samples())
	for i = 0, channels - 1 do report("take", first:source(i):to_filesource():path()) end
end

local function capture_output(opts, track)
	local from, to = sample_range(opts)
	local loops = tonumber(opts.loops or "0")
	if loops > 0 then
		local loop = Session:locations():auto_loop_location()
		if not loop then fail("the session has no loop range") end
		from = loop:start():samples()
		to = loop:_end():samples()
		report("frames", loops * (to - from))
	else
		report("frames", to - from)
	end
	report("from", from)
	roll_and_record(track, from, to, loops)
end

local function render(opts, sets)
	if not load_session(need(opts, "dir"), need(opts, "name")) then
		fail("cannot open the session in " .. opts.dir)
	end
	local track = find_track(opts)
	local insert, plugin = instrument_of(track)
	check_wiring(track)
	local regions, notes = region_notes(track)
	report("regions", regions)
	report("notes", notes)
	report("block", Session:get_block_size())
	apply_settings(insert, plugin, sets)
	report_values(insert, plugin)
	-- Saved before rendering: the reopened session starts where this render started, and the
	-- capture track below is never saved.
	if opts.save == "1" and Session:save_state("", false, false, false, false, false) ~= 0 then
		fail("cannot save the session")
	end
	if need(opts, "method") == "export" then
		export_master(opts)
	elseif opts.method == "capture" then
		capture_output(opts, track)
	else
		fail("unknown method " .. opts.method)
	end
end

local opts, sets = parse_args(arg)
if opts.results then
	results = io.open(opts.results, "w")
	if not results then fail("cannot write " .. opts.results) end
end
start_backend(opts)
if arg[1] == "create" then
	create(opts)
elseif arg[1] == "render" then
	render(opts, sets)
else
	fail("unknown command " .. tostring(arg[1]))
end
-- Closed here rather than in ardour7-lua's exit path, so that a crash while the plug-in is torn
-- down shows as a missing "done" line.
Session:close()
report("done", arg[1])
