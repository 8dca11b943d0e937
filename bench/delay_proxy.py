#!/usr/bin/python3
"""A TCP proxy on loopback that holds back everything the server sends for a
fixed delay, as a network with that round trip would; requests pass at once.
Usage: delay_proxy.py UPSTREAM_PORT DELAY_MS LIFETIME_S
Prints the port it listens on, then serves until LIFETIME_S have passed."""
import asyncio
import sys


async def pump_delayed(reader, writer, delay):
    queue = asyncio.Queue()

    async def send():
        loop = asyncio.get_running_loop()
        while True:
            due, data = await queue.get()
            if due > loop.time():
                await asyncio.sleep(due - loop.time())
            if not data:
                break
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(send())
    loop = asyncio.get_running_loop()
    try:
        while True:
            data = await reader.read(65536)
            # Stamped on arrival: responses that arrive together leave together.
            await queue.put((loop.time() + delay, data))
            if not data:
                break
        await sender
    finally:
        writer.close()


async def pump(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    finally:
        writer.close()


async def serve(upstream_port, delay, lifetime):
    async def client(reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
        except OSError:
            writer.close()
            return
        await asyncio.gather(pump(reader, up_writer), pump_delayed(up_reader, writer, delay), return_exceptions=True)

    server = await asyncio.start_server(client, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await asyncio.sleep(lifetime)


if __name__ == "__main__":
    port, delay_ms, lifetime = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    asyncio.run(serve(port, delay_ms / 1000.0, lifetime))
